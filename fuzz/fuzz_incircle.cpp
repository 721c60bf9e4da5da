// ins_mac and max_cir on polygon sets decoded from the input: counts and
// points from the bytes, with NaN, infinities, huge and repeated values
// mixed in. Every input must end with a status.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzzReader.h"

#include "qxMaxInner2dCircle/maxCir.h"
#include "qxMaxInner2dCircleMacro/insMac.h"

using fuzzbytes::Reader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader r{data, size};
    const int polygons = r.byte() % 5;
    std::vector<std::vector<T3DVECF>> pts3(polygons);
    std::vector<std::vector<T2DVECF>> pts2(polygons);
    for (int p = 0; p < polygons; ++p) {
        const int count = r.byte() % 40;
        for (int i = 0; i < count; ++i) {
            // Repeat the previous point now and then.
            const bool repeat = i > 0 && (r.byte() & 7) == 0;
            const T3DVECF q = repeat ? pts3[p].back() : T3DVECF{r.coord(), r.coord(), 0.0};
            pts3[p].push_back(q);
            pts2[p].push_back({q.x, q.y});
        }
    }
    std::vector<T2DPOLY> items2;
    std::vector<T3DPOLY> items3;
    for (int p = 0; p < polygons; ++p) {
        // A polygon that claims points but has none now and then.
        const bool drop = (r.byte() & 15) == 0;
        items2.push_back({drop ? nullptr : pts2[p].data(), uint32_t(pts2[p].size())});
        items3.push_back({drop ? nullptr : pts3[p].data(), uint32_t(pts3[p].size())});
    }
    const T2DPOLYSET set2{items2.data(), uint32_t(items2.size())};
    const T3DPOLYSET set3{items3.data(), uint32_t(items3.size())};
    double circle[3];
    T2DVECF contact;
    const int32_t a = ins_mac(&set2, circle, &contact);
    const int32_t b = max_cir(&set3, circle);
    if (a > 0 || a < -8 || b > 0 || b < -5)
        __builtin_trap();
    return 0;
}
