#include "ucStage.h"

#include <cstring>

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
