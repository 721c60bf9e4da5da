// The nesting scene reader on arbitrary text: a scene or an inputError, nothing else.
#include <cstddef>
#include <cstdint>
#include <string>
#include "nest/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A mesh name could point at any file of the machine (a device that never ends); the
    // mesh reader has fuzz targets of its own.
    if (text.find("mesh") != std::string::npos) return 0;
    try {
        calvora::nest::parseScene(text, "/nonexistent/fuzz/scene.xml");
    } catch (const calvora::inputError&) {
    }
    return 0;
}
