// No-fit regions: where the turned land may not go because it would cover an obstacle
// (the Minkowski sum of the obstacle and the land mirrored) or cross the blank's boundary.
// Their union's outline holds the places where the land touches without covering; the
// searches take these as candidates, each still tested exactly before it is taken.
#pragma once
#include <polyclipping/clipper.hpp>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace anc {

struct request;
struct movingRegion;

// The union kept for one turned land, grown as parts join the fixed set.
struct nofitUnion {
    ClipperLib::Paths green, red;  // the turned land the union belongs to
    double debris = 0;             // and the debris size the fixed set was covered for
    size_t reds = 0, greens = 0;   // fixed regions already in it
    ClipperLib::Paths forbidden;
    ClipperLib::Paths outline;  // forbidden's outline a few grid steps out
    bool built = false;         // forbidden and outline hold the union of reds and greens regions
    // A limit its pieces were found over (SIZE_MAX: none). The fixed set only grows, and so do
    // the pieces: a count over a limit stays over it.
    size_t refusedAt = SIZE_MAX;
};

struct region;

// The places of the land (turned, at its pivot) where it would cover an obstacle: their
// Minkowski sum with the land mirrored, under the non-zero rule.
ClipperLib::Paths obstacleRegion(const ClipperLib::Paths& fixed, const ClipperLib::Paths& land);
// The sum of two convex polygons (their points added pairwise), counter-clockwise: their edges
// merged by direction. The same region as obstacleRegion({a}, mirrored b), without a union;
// empty when either spans no area.
ClipperLib::Path convexSum(const ClipperLib::Path& a, const ClipperLib::Path& b);
// The places where it would not lie wholly inside the blank's usable area.
ClipperLib::Paths outsideRegion(const region& blank, const ClipperLib::Paths& land);

// The union's outline, a few grid steps out, for the land turned as green and red: from the
// request's cache or built (and kept); false when the shapes have too many edges for this to pay.
// allowance scales the pieces allowed: small pieces of specks, apart from each other, unite for
// less than the pieces of large outlines.
bool forbiddenOutline(request& r, const movingRegion& green, const movingRegion& red, ClipperLib::Paths& out,
                      double allowance = 1);

// The contours in families: each outer contour with the holes it holds (a hole lies inside the
// outer contours that hold its first point), one contour a family where it holds none. A hole
// inside more than one (an island in a hole) and the contours that hold it go to tangled, each
// with the holes it holds: every contour lands in one of the two, once.
void familiesOf(const ClipperLib::Paths& fixed, std::vector<ClipperLib::Paths>& families, ClipperLib::Paths& tangled);
// The same, as indices into fixed: nothing is copied for families that are never read.
void familyIndices(const ClipperLib::Paths& fixed, std::vector<std::vector<size_t>>& families, std::vector<size_t>& tangled);
// The contours of fixed at the indices given, in their order.
ClipperLib::Paths contoursAt(const ClipperLib::Paths& fixed, const std::vector<size_t>& at);
// Whether the pieces that no merge of specks up to size (units) makes fewer stay within what
// forbiddenOutline allows: the blank's and every contour of the fixed set at least that wide.
bool mergesCanAfford(const request& r, const movingRegion& green, const movingRegion& red, double size, double allowance);

// Whether a fixed set of that many outer contours, of three points or more each, surely gives a
// turned land more pieces than allowance lets it have: each contour gives one an edge at least.
bool surelyOverAllowance(size_t outerContours, double allowance);

// Whether the region inside outline (non-zero rule) holds the whole box x0..x1 x y0..y1 (grid
// units): no edge passes through the box and its centre lies inside.
bool coversBox(const ClipperLib::Paths& outline, double x0, double y0, double x1, double y1);

// The outline's vertices and the points on its edges nearest to (x, y), in grid units.
void touchingPlaces(const ClipperLib::Paths& outline, double x, double y, std::vector<ClipperLib::IntPoint>& out);

} // namespace anc
