#include "roiFile.h"
#include "inputError.h"
#include "inputText.h"

namespace calvora {

namespace {

// Digits only: no sign, no blanks inside, no hex; false beyond 32 bits.
bool parseIndex(const std::string& text, uint32_t& out) {
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
        if (v > UINT32_MAX) return false;
    }
    out = uint32_t(v);
    return !text.empty();
}

} // namespace

std::vector<uint32_t> readRoi(std::istream& in, const std::string& name) {
    std::vector<uint32_t> roi;
    std::string raw;
    size_t line = 0;
    while (std::getline(in, raw)) {
        ++line;
        // A byte-order mark from an editor is no part of the first line.
        if (line == 1) raw = std::string(withoutByteOrderMark(raw));
        const size_t a = raw.find_first_not_of(" \t\r");
        if (a == std::string::npos || raw[a] == '#') continue;
        const size_t b = raw.find_last_not_of(" \t\r");
        uint32_t index = 0;
        if (!parseIndex(raw.substr(a, b - a + 1), index))
            throw inputError(name, long(line), "expected one triangle index (0 to 4294967295)");
        roi.push_back(index);
    }
    if (in.bad()) throw inputError(name, long(line), "read error");
    return roi;
}

} // namespace calvora
