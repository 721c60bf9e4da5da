#include <cfloat>
#include "request.h"

namespace anc {

namespace {
ClipperLib::Paths meeting(const std::vector<region>& items, const region* extra, const box& b)
{
    ClipperLib::Paths out;
    if (extra && extra->bounds.meets(b)) out.insert(out.end(), extra->paths.begin(), extra->paths.end());
    for (const region& it : items)
        if (it.bounds.meets(b)) out.insert(out.end(), it.paths.begin(), it.paths.end());
    return out;
}
} // namespace

double overlapAt(const request& r, const placement& p)
{
    const motion m = motion::of(p, r.px, r.py);
    return measure(r, moved(r.green, m), moved(r.red, m));
}

double measure(const request& r, const region& g, const region& red)
{
    double sum = differenceArea(g, r.blankGreen);
    sum += intersectionArea(g, meeting(r.fixedReds, &r.blankRed, g.bounds));
    sum += intersectionArea(red, meeting(r.fixedGreens, nullptr, red.bounds));
    return sum;
}

} // namespace anc
