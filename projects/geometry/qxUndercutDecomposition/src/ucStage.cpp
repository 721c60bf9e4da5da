/*
 * Tracks running computations for watchers on other threads and prints the stage lines. Each
 * computation links its progress record into a global list on construction and unlinks it on
 * destruction; get_prg searches that list by request address. CStageReport forwards begin and end
 * to the record even when printing is off.
 */
#include "ucStage.h"

#include <cstring>

#include "qxUndercutDecomposition/ucApi.h"

namespace {

// The running computations, the one begun last first. Its lock is held to
// add, remove or read one; a computation's own steps take only its own lock.
std::mutex gRunningLock;
CStageProgress* gRunning = nullptr;

}  // namespace

CStageProgress::CStageProgress(const void* key) : key_(key)
{
    const std::lock_guard<std::mutex> hold(gRunningLock);
    older_ = gRunning;
    gRunning = this;
}

CStageProgress::~CStageProgress()
{
    const std::lock_guard<std::mutex> hold(gRunningLock);
    // Walks the links rather than the nodes, so head and middle entries are removed alike;
    // computations may end in any order.
    for (CStageProgress** p = &gRunning; *p; p = &(*p)->older_)
        if (*p == this) {
            *p = older_;
            break;
        }
}

void CStageProgress::begin(const char* stage)
{
    const std::lock_guard<std::mutex> hold(lock_);
    state_ = {stage, 0, 0};
}

void CStageProgress::end()
{
    // The stage name stays readable between stages; just the counts are cleared.
    const std::lock_guard<std::mutex> hold(lock_);
    state_.done = 0;
    state_.total = 0;
}

void CStageProgress::expect(uint32_t triangles)
{
    const std::lock_guard<std::mutex> hold(lock_);
    // Adds up, so a stage may announce its triangles in several parts.
    state_.total += triangles;
}

void CStageProgress::step(uint32_t triangles)
{
    const std::lock_guard<std::mutex> hold(lock_);
    state_.done += triangles;
}

bool CStageProgress::find(const void* key, TState& out)
{
    const std::lock_guard<std::mutex> hold(gRunningLock);
    for (CStageProgress* p = gRunning; p; p = p->older_)
        if (p->key_ == key) {
            // The list lock is still held, so the record cannot be destroyed while it is copied.
            // Locks are taken in this order, list first.
            const std::lock_guard<std::mutex> own(p->lock_);
            out = p->state_;
            return true;
        }
    return false;
}

UC_API int get_prg(const TUcReq* req, const char** stage, uint32_t* done, uint32_t* total)
{
    // Remains the answer when nothing runs on req: a null stage and 0 of 0.
    CStageProgress::TState s{nullptr, 0, 0};
    CStageProgress::find(req, s);
    *stage = s.stage;
    *done = s.done;
    *total = s.total;
    return 0;
}

void CStageReport::begin(const char* name)
{
    size_t n = 0;
    while (n + 1 < sizeof label_ && name[n] != '\0') {
        label_[n] = name[n];
        ++n;
    }
    // A name of 60 characters gets 40 dots; one of 100 or more gets none.
    while (n < 100)
        label_[n++] = '.';
    label_[n] = '\0';
    if (progress_)
        progress_->begin(name);
    if (!on_)
        return;
    start_ = std::chrono::steady_clock::now();
    std::fputs(label_, out_);
    std::fflush(out_);
}

void CStageReport::formatElapsed(unsigned ms, char* buf, size_t size)
{
    // 125042 ms gives 2 min, 5 sec and 42 mil.
    std::snprintf(buf, size, "... done ! :: [%2d min : %2d sec : %3d mil] \n", int(ms / 60000),
                  int(ms / 1000 % 60), int(ms % 1000));
}

void CStageReport::end()
{
    // A watcher sees the stage end before its report line does.
    if (progress_)
        progress_->end();
    if (!on_)
        return;
    // Wall time of this thread's stage; CPU time would add up the workers.
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    char buf[96];
    formatElapsed(unsigned(ms), buf, sizeof buf);
    std::fputs(buf, out_);
    std::fflush(out_);
}
