// Text of the host's input files as an editor may have saved it.
#pragma once
#include <string_view>

namespace calvora {

// The text without the UTF-8 byte-order mark that some editors put before it.
inline std::string_view withoutByteOrderMark(std::string_view text) {
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

} // namespace calvora
