// Names as the system holds them: bytes, as a rule UTF-8 text.
#pragma once
#include "qx/qxUtilsApi.h"
#include <string>
#include <string_view>
#include "qx/string.h"

namespace qx {

// A name read from the system (a listing, the current folder, the environment, a command line).
// A byte that is no part of UTF-8 text, as older shares and archive tools leave them, becomes
// the lone surrogate U+DC00 + byte, and so does a "\": the layer's names take that as a
// separator, where on this system it is a character of the name. The name handed back thus
// names the same entry.
QXUTILS_API string nameFromSystem(std::string_view bytes);

// The bytes of a name for the system: UTF-8, except that a lone U+DC80 .. U+DCFF or U+DC5C
// becomes its byte again. Any other lone surrogate is U+FFFD, as in every UTF-8 text.
QXUTILS_API std::string nameToSystem(std::u16string_view name);

} // namespace qx
