// The decryptor stand-in's unpacking of arbitrary entry streams: every file it writes lies in
// the folder it was given, as a plain file; nothing appears beside it.
// Run: ./fuzz_cam5unpack -max_total_time=300
#include <stdlib.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "cam5Container.h"
#include "scratchFolder.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string parent = fuzzscratch::folder();
    const fs::path folder = fs::path(parent) / "job";
    fs::create_directory(folder);
    calvora::cam5::unpackEntries(data, size, folder.string());
    size_t beside = 0;
    for (const auto& e : fs::directory_iterator(parent)) beside += e.path() != folder;
    if (beside) abort();
    for (const auto& e : fs::directory_iterator(folder))
        if (!e.is_regular_file() || !calvora::cam5::isBareName(e.path().filename().string())) abort();
    fs::remove_all(folder);
    return 0;
}
