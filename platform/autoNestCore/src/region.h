// Regions of lands in Clipper's integer coordinates (1e-6 of the unit) and their motions.
#pragma once
#include <cmath>
#include <polyclipping/clipper.hpp>
#include <vector>
#include "autoNestCore.h"

namespace anc {

constexpr double kScale = 1e6;
// The largest coordinate a land's point may have on the grid, in grid units.
constexpr double kGridReach = 4.0e15;

struct box {
    double x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // empty when x1 < x0
    bool empty() const { return x1 < x0; }
    bool meets(const box& b) const { return !empty() && !b.empty() && x0 <= b.x1 && b.x0 <= x1 && y0 <= b.y1 && b.y0 <= y1; }
    void add(double x, double y);
};

// A region: outer contours counter-clockwise, holes clockwise, so that the non-zero rule
// covers exactly the region; with its box in units.
struct region {
    ClipperLib::Paths paths;
    box bounds;
    bool empty() const { return paths.empty(); }
    void updateBounds();
};

// The rings of a land list as given (points rounded to the integer grid, repeats dropped). A
// ring with a point the grid cannot hold is left out, and whole is set to false.
ClipperLib::Paths ringsOf(const landRingList& list, bool& whole);
// The union of the in rings, each filled whatever its orientation, minus the ou rings; whole
// as ringsOf has it.
region regionOf(const nestLand* land, bool& whole);
// The union of the in rings, each filled whatever its orientation, less the ou rings, as
// Clipper gives it (contours and their order); rings apart from all others cost next to nothing.
ClipperLib::Paths unitedLess(ClipperLib::Paths in, ClipperLib::Paths ou);
// Whether two lands give the same rings, point for point (so the same region).
bool sameLand(const nestLand* a, const nestLand* b);

// A rigid motion: rotation by angle degrees about pivot, then translation.
struct placement {
    double angle = 0, tx = 0, ty = 0;
};
// Whether a land may be shifted by (tx, ty) units: its points stay in the range of the grid's
// integers (beyond it the shifted copies would overflow them).
inline bool reachable(double tx, double ty)
{
    return std::fabs(tx) * kScale <= kGridReach && std::fabs(ty) * kScale <= kGridReach;
}

struct motion {
    double c = 1, s = 0, ox = 0, oy = 0;  // x' = c x - s y + ox, y' = s x + c y + oy
    static motion of(const placement& p, double px, double py);
    void apply(double x, double y, double& ox2, double& oy2) const;
};

region moved(const region& r, const motion& m);
// The same region moved by a translation in integer steps.
region shifted(const region& r, ClipperLib::cInt dx, ClipperLib::cInt dy);

double areaOf(const ClipperLib::Paths& p);  // in units^2
// The box of all the contours' points (empty, right < left, for none).
ClipperLib::IntRect boxOfAll(const ClipperLib::Paths& p);
// The box holding both; an empty one adds nothing.
ClipperLib::IntRect joined(const ClipperLib::IntRect& a, const ClipperLib::IntRect& b);
// The union of the contours under the non-zero rule.
ClipperLib::Paths united(const ClipperLib::Paths& parts);
// The union of groups of contours, each of which winds right on its own under the non-zero rule
// (a hole with its outer contour): neighbours first, a few at a time. One union of many
// overlapping pieces meets most of them on every line it sweeps, and costs far more.
ClipperLib::Paths unitedGroups(std::vector<ClipperLib::Paths> groups);
// area(a \ b), area(a & b) with b under the non-zero rule.
double differenceArea(const region& a, const region& b);
double intersectionArea(const region& a, const ClipperLib::Paths& b);

} // namespace anc
