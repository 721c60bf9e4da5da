// The pin generator's job reader on raw bytes, and DetPinsEntry on random
// jobs (up to 6 parts, kinds 0 to 2, fixed bits, given pins and flags,
// zones and segments): a status, then the host's release; LeakSanitizer
// reports anything left behind.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzzReader.h"
#include "pinJob.h"

namespace {

using fuzzbytes::Reader;

// Small coordinates keep a run's grid small: a status in bounded time.
T2DVECF point(Reader& in)
{
    const double x = in.coord(), y = in.coord();
    const auto small = [](double v) { return v == v && v < 1e3 && v > -1e3 ? v / 8 : v; };
    return {small(x), small(y)};
}

std::vector<T2DVECF> points(Reader& in, uint32_t most)
{
    std::vector<T2DVECF> out(in.byte() % (most + 1));
    for (T2DVECF& p : out)
        p = point(in);
    return out;
}

calvora::pinJob randomJob(Reader& in)
{
    calvora::pinJob job;
    const uint32_t parts = in.byte() % 7;
    for (uint32_t i = 0; i < parts; ++i) {
        calvora::pinPart p;
        p.kind = in.byte() % 3;
        p.fixed = (in.byte() & 7) == 0;
        p.set.pinCount = int8_t(in.byte());
        p.set.pinAngle = double(in.byte());
        p.set.supportsArePins = in.byte() % 3;
        // Mostly a box around a centre, sometimes raw points.
        if (in.byte() & 1) {
            const T2DVECF c = point(in);
            const double r = 1 + in.byte() % 4, g = (in.byte() % 4) * 0.5;
            p.contour = {{c.x - r, c.y - r}, {c.x + r, c.y - r}, {c.x + r, c.y + r}, {c.x - r, c.y + r}};
            p.outline = {{c.x - r - g, c.y - r - g}, {c.x + r + g, c.y - r - g}, {c.x + r + g, c.y + r + g},
                         {c.x - r - g, c.y + r + g}};
        } else {
            p.contour = points(in, 10);
            p.outline = points(in, 10);
        }
        for (uint32_t z = in.byte() % 3; z > 0; --z)
            p.zones.push_back(points(in, 4));
        for (uint32_t s = in.byte() % 2; s > 0; --s)
            p.segments.push_back({point(in), point(in)});
        for (uint32_t g = in.byte() % 4; g > 0; --g) {
            p.pins.push_back({point(in), point(in)});
            p.pinFlags.push_back((in.byte() & 3) == 0);
        }
        job.parts.push_back(std::move(p));
    }
    if (in.byte() % 4 == 0)
        job.extraOutline = points(in, 6);
    return job;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1) {
        try {
            calvora::readPinJob(data + 1, size - 1, "fuzz.xml");
        } catch (const calvora::inputError&) {
        }
        return 0;
    }
    Reader in{data + 1, size - 1};
    const calvora::pinJob job = randomJob(in);
    const int32_t part = int32_t(in.byte() % 8) - 1;
    calvora::pinArguments a(job, part);
    TPinRes res{};
    DetPinsEntry(&a.partIndex, &a.contours, &a.outlines, &a.zones, &a.segments, &a.kinds, &a.sets, &a.fixed,
                 &a.extraOutline, &a.pins, &a.pinFlags, &res);
    calvora::releasePinResult(res, clr_pin, clr_out);
    return 0;
}
