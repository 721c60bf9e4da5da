// The fuzzing process's scratch folder: made on first use under $TMPDIR (else /tmp) and removed
// with everything in it when the process ends by exit, as libFuzzer ends a run (-runs,
// -max_total_time) and the run of one input. A run that crashes leaves it for the finding.
#pragma once
#include <limits.h>
#include <stdlib.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzscratch {

// A plain array, not a string: the exit handler may run after the destructors of statics made
// before the folder was.
inline char gFolder[PATH_MAX];

inline std::string folder() {
    static const bool made = [] {
        const char* tmp = std::getenv("TMPDIR");
        const std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/calvoraFuzzXXXXXX";
        if (pattern.size() >= sizeof gFolder) abort();
        std::memcpy(gFolder, pattern.c_str(), pattern.size() + 1);
        if (!::mkdtemp(gFolder)) abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(gFolder, ignored);
        });
        return true;
    }();
    (void)made;
    return gFolder;
}

} // namespace fuzzscratch
