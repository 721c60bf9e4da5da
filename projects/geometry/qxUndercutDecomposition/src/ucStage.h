// Stage report on standard output: a label padded with dots to column 100,
// then the elapsed time when the stage ends. A stage that fails leaves its
// label without time or line end.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

class CStageReport
{
public:
    CStageReport(bool on, FILE* out = stdout) : on_(on), out_(out) {}

    void begin(const char* name);
    void end();

    // The padded label of the last begin (also built when reporting is off).
    const char* label() const { return label_; }

    // "... done ! :: [ m min : s sec : ms mil] " and a line end.
    static void formatElapsed(unsigned ms, char* buf, size_t size);

private:
    bool on_;
    FILE* out_;
    std::chrono::steady_clock::time_point start_{};
    char label_[256] = {};
};

// How far the running computation has come, for a caller watching from
// another thread (get_prg): a stage that counts its triangles expects them
// (workers add their share) and steps once per triangle done; begin starts
// each stage at 0 of 0.
void stageExpect(uint32_t triangles);
void stageStep(uint32_t triangles);

// One loop's steps, handed on in batches: a counter that every worker bumped
// per triangle would pass its cache line from core to core.
class CStageSteps
{
public:
    CStageSteps() = default;
    CStageSteps(const CStageSteps&) = delete;
    CStageSteps& operator=(const CStageSteps&) = delete;
    ~CStageSteps() { stageStep(pending_); }

    void step()
    {
        if (++pending_ == kBatch) {
            stageStep(pending_);
            pending_ = 0;
        }
    }

private:
    static constexpr uint32_t kBatch = 256;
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
