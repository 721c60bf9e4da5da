// Machine definition template lines.
#include <cstdint>
#include "machineDefinition.h"

// Bytes are decoded as Cp1252 and split at line feeds before the rewrite; with no catch here, an
// escaping exception ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::string text = qx::string::fromCp1252(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<qx::string> lines;
    text.splitAt(u'\n', lines, true);
    travon::rewritePostprocessorLines(lines, qx::directory(u"/pp/Travon_POST_Left"));
    return 0;
}
