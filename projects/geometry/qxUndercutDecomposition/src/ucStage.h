// Stage report on standard output: a label padded with dots to column 100,
// then the elapsed time when the stage ends. A stage that fails leaves its
// label without time or line end.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>

// How far one computation has come, for a caller watching from another
// thread (get_prg). Each computation keeps its own, found by the request
// record it was given, so that computations running at the same time never
// count into or reset each other's. One lock guards the stage and its two
// counts: a watcher reads them as one, never a count of another stage. A
// stage that counts its triangles expects them all before the first is done.
class CStageProgress
{
public:
    explicit CStageProgress(const void* key);  // found by key until it goes
    ~CStageProgress();
    CStageProgress(const CStageProgress&) = delete;
    CStageProgress& operator=(const CStageProgress&) = delete;

    void begin(const char* stage);  // the stage, at 0 of 0
    void end();                     // 0 of 0
    void expect(uint32_t triangles);
    void step(uint32_t triangles);

    struct TState
    {
        const char* stage;
        uint32_t done;
        uint32_t total;
    };
    // The computation begun last on key; false when none runs.
    static bool find(const void* key, TState& out);

private:
    const void* key_;
    CStageProgress* older_ = nullptr;
    std::mutex lock_;
    TState state_{nullptr, 0, 0};
};

class CStageReport
{
public:
    CStageReport(bool on, FILE* out = stdout, CStageProgress* progress = nullptr)
        : on_(on), out_(out), progress_(progress)
    {
    }

    void begin(const char* name);
    void end();

    // The padded label of the last begin (also built when reporting is off).
    const char* label() const { return label_; }

    // "... done ! :: [ m min : s sec : ms mil] " and a line end.
    static void formatElapsed(unsigned ms, char* buf, size_t size);

private:
    bool on_;
    FILE* out_;
    CStageProgress* progress_;
    std::chrono::steady_clock::time_point start_{};
    char label_[256] = {};
};

// The triangles a counting stage will step through; nothing without a record.
inline void stageExpect(CStageProgress* progress, uint32_t triangles)
{
    if (progress)
        progress->expect(triangles);
}

// One loop's steps, handed on in batches: a lock taken per triangle by
// every worker would pass its cache line from core to core.
class CStageSteps
{
public:
    explicit CStageSteps(CStageProgress* progress) : progress_(progress) {}
    CStageSteps(const CStageSteps&) = delete;
    CStageSteps& operator=(const CStageSteps&) = delete;
    ~CStageSteps() { handOn(); }

    void step()
    {
        if (++pending_ == kBatch)
            handOn();
    }

private:
    void handOn()
    {
        if (progress_ && pending_)
            progress_->step(pending_);
        pending_ = 0;
    }

    static constexpr uint32_t kBatch = 256;
    CStageProgress* progress_;
    uint32_t pending_ = 0;
};

// One reported stage: label, work, time. A throw leaves the label open.
template <class F>
void stage(CStageReport& rep, const char* name, F&& work)
{
    rep.begin(name);
    work();
    rep.end();
}
