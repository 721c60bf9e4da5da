/*
 * Turns a job's stored lengths and seconds into durations rounded to whole milliseconds; a time
 * that is zero, negative or not finite gives the default duration.
 */
#include "qxMill/jobStatistics.h"
#include <cmath>

namespace qxmill {

namespace {
qx::timeduration fromSeconds(double s) {
    if (!std::isfinite(s) || s <= 0.0) return qx::timeduration();
    if (s > 9.0e12) s = 9.0e12; // keeps the milliseconds inside 64 bits
    return qx::timeduration(static_cast<int64_t>(std::llround(s * 1000.0)));
}
} // namespace

qx::timeduration jobStatistics::G0Time(double feed) const {
    // Length over feed is in minutes: 500 mm at 1000 mm/min is 0.5, so 30 s.
    if (feed > 0.0 && std::isfinite(feed)) return fromSeconds(mG0Length / feed * 60.0);
    return fromSeconds(mG0Seconds);
}

qx::timeduration jobStatistics::G1Time(const qx::string&) const { return fromSeconds(mG1Seconds); }

} // namespace qxmill
