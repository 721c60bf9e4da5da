// Reads arbitrary bytes as a host-object model file. A model that reads must dump to XML that
// reads again and dumps the same; anything but the model's own error is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include "objectModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string first;
    try {
        auto model = calvora::readObjectModel(reinterpret_cast<const char*>(data), size, "fuzz.xml");
        first = calvora::writeObjectModel(*model);
    } catch (const calvora::inputError&) {
        return 0;
    }
    try {
        auto again = calvora::readObjectModel(first.data(), first.size(), "dump.xml");
        if (calvora::writeObjectModel(*again) != first) std::abort();
    } catch (const calvora::inputError&) {
        std::abort();  // a dump that does not read back
    }
    return 0;
}
