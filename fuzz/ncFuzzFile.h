// The fuzz input as a file in the scratch folder, for readers that take files.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include "qx/file.h"
#include "scratchFolder.h"

namespace ncfuzz {

inline const qx::directory& folder() {
    static const qx::directory d(qx::string::fromUtf8(fuzzscratch::folder()));
    return d;
}

inline qx::file write(const char* name, const uint8_t* data, size_t size) {
    qx::file f(folder(), qx::string::fromUtf8(name));
    std::ofstream(f.utf8(), std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                      static_cast<std::streamsize>(size));
    return f;
}

} // namespace ncfuzz
