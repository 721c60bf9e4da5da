// Any text through the "%expr%" evaluation: without a marker pair it stays as it is, and the
// text after the second marker is kept.
#include <cstring>
#include <string>
#include "ncOutput/expressionText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string bytes(size / 2, u'\0');
    std::memcpy(bytes.data(), data, bytes.size() * 2);
    const std::u16string_view in(bytes);
    qx::string text(in);
    ncout::evaluateExpression(text);
    const size_t open = in.find(u"%expr%");
    const size_t close = open == in.npos ? in.npos : in.find(u"%expr%", open + 6);
    if (close == in.npos && text != in) __builtin_trap();
    if (close != in.npos && !std::u16string_view(text).ends_with(in.substr(close + 6))) __builtin_trap();
    return 0;
}
