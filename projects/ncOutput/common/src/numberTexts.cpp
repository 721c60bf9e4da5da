#include "ncOutput/numberTexts.h"
#include <charconv>
#include <cfloat>
#include <string>

namespace ncout {

qx::string intText(long long v) { return qx::toString(v); }

qx::string numText(double v) { return qx::toString(v); }

// As "%.*f" prints in the C locale: printf would take the decimal separator from the host
// process's locale, and a comma there runs into the scale code's own comma.
qx::string fixedText(double v, int decimals) {
    std::string buf(DBL_MAX_10_EXP + 8 + static_cast<size_t>(decimals > 0 ? decimals : 6), '\0');
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
    return qx::string(buf.data(), r.ptr);
}

qx::string minutesSeconds(const qx::timeduration& d) {
    return intText(d.nallminutes()) + u":" + intText(d.nallseconds() % 60);
}

} // namespace ncout
