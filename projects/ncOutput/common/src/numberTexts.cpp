#include "ncOutput/numberTexts.h"

namespace ncout {

qx::string intText(long long v) { return qx::toString(v); }

qx::string numText(double v) { return qx::toString(v); }

qx::string fixedText(double v, int decimals) { return qx::string::sformat(u"%.*f", decimals, v); }

qx::string minutesSeconds(const qx::timeduration& d) {
    return intText(d.nallminutes()) + u":" + intText(d.nallseconds() % 60);
}

} // namespace ncout
