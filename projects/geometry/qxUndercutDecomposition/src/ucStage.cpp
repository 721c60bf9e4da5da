#include "ucStage.h"

#include <atomic>
#include <cstring>

#include "qxUndercutDecomposition/ucApi.h"

namespace {

std::atomic<const char*> gStage{nullptr};
std::atomic<uint32_t> gDone{0}, gTotal{0};

}  // namespace

void stageExpect(uint32_t triangles)
{
    gTotal.fetch_add(triangles, std::memory_order_relaxed);
}

void stageStep(uint32_t triangles)
{
    gDone.fetch_add(triangles, std::memory_order_relaxed);
}

UC_API int get_prg(const char** stage, uint32_t* done, uint32_t* total)
{
    *stage = gStage.load();
    *done = gDone.load(std::memory_order_relaxed);
    *total = gTotal.load(std::memory_order_relaxed);
    return 0;
}

void CStageReport::begin(const char* name)
{
    size_t n = 0;
    while (n + 1 < sizeof label_ && name[n] != '\0') {
        label_[n] = name[n];
        ++n;
    }
    while (n < 100)
        label_[n++] = '.';
    label_[n] = '\0';
    gDone = 0;
    gTotal = 0;
    gStage = name;
    if (!on_)
        return;
    start_ = std::chrono::steady_clock::now();
    std::fputs(label_, out_);
    std::fflush(out_);
}

void CStageReport::formatElapsed(unsigned ms, char* buf, size_t size)
{
    std::snprintf(buf, size, "... done ! :: [%2d min : %2d sec : %3d mil] \n", int(ms / 60000),
                  int(ms / 1000 % 60), int(ms % 1000));
}

void CStageReport::end()
{
    // A watcher sees the stage end before its report line does.
    gDone = 0;
    gTotal = 0;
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
