// Nearest points by sector, over a tree of the points split at medians, each node with the box
// of its points: one walk per point serves all eight sectors.
#include "sectorNeighbours.h"
#include <algorithm>
#include <array>
#include <limits>

namespace qxdental {

namespace {
using qxGeo::point2d;

constexpr int kSectors = 8;
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// The sector of direction (dx, dy): k for angles from 45 k up to 45 (k + 1) degrees; -1 for no
// direction.
int sectorOf(double dx, double dy)
{
    if (dx > 0 && dy >= 0) return dy < dx ? 0 : 1;
    if (dx <= 0 && dy > 0) return dy > -dx ? 2 : 3;
    if (dx < 0 && dy <= 0) return -dy < -dx ? 4 : 5;
    if (dx >= 0 && dy < 0) return -dy > dx ? 6 : 7;
    return -1;
}

// The directions that bound the sectors: sector k lies left of kEdge[k] and right of kEdge[k + 1].
constexpr int kEdge[kSectors + 1][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};

struct box {
    double x0, y0, x1, y1;
};

// How far left of direction e (ex dy - ey dx) the box reaches from p, at most (most) or at
// least. The differences are rounded as sectorOf's are, and rounding keeps their order, so a
// point that sectorOf puts in a sector never lies in a box found wholly outside it.
double leftOf(const int* e, const box& b, const point2d& p, bool most)
{
    const bool top = (e[0] > 0) == most, right = (e[1] > 0) != most;
    const double dy = (top ? b.y1 : b.y0) - p.y(), dx = (right ? b.x1 : b.x0) - p.x();
    return e[0] * dy - e[1] * dx;
}

bool boxMeetsSector(int s, const box& b, const point2d& p)
{
    return leftOf(kEdge[s], b, p, true) >= 0 && leftOf(kEdge[s + 1], b, p, false) <= 0;
}

double squaredDistance(const box& b, const point2d& p)
{
    const double dx = std::max({0.0, b.x0 - p.x(), p.x() - b.x1}), dy = std::max({0.0, b.y0 - p.y(), p.y() - b.y1});
    return dx * dx + dy * dy;
}

// The points copied in the order of the tree (a node at the middle of each range, its halves
// on either side), with each node's box and the axis it splits along: a walk reads memory in
// order.
class pointTree {
public:
    explicit pointTree(const std::vector<point2d>& points) : mNode(points.size())
    {
        for (uint32_t k = 0; k < points.size(); ++k) mNode[k].p = points[k], mNode[k].id = k;
        if (!mNode.empty()) build(0, mNode.size());
    }

    // The nearest other point in each sector of point p, numbered self (kNone where there is
    // none); a point in the same place counts in sector 0.
    struct nearest {
        std::array<uint32_t, kSectors> at;
        std::array<double, kSectors> squared;
        double farthest;  // the largest of squared: no box further away is worth a look
    };
    nearest around(const point2d& p, uint32_t self) const
    {
        nearest n;
        n.at.fill(kNone);
        n.squared.fill(std::numeric_limits<double>::infinity());
        n.farthest = std::numeric_limits<double>::infinity();
        if (!mNode.empty()) search(p, self, 0, mNode.size(), n);
        return n;
    }

    // The points' numbers in the tree's order: points asked for one after another lie near
    // each other, and so do the nodes their walks read.
    std::vector<uint32_t> treeOrder() const
    {
        std::vector<uint32_t> out;
        out.reserve(mNode.size());
        for (const node& n : mNode) out.push_back(n.id);
        return out;
    }

private:
    struct node {
        point2d p;
        uint32_t id = 0;
        bool alongX = true;
        box bounds{};
    };

    void build(size_t lo, size_t hi)
    {
        box b{mNode[lo].p.x(), mNode[lo].p.y(), mNode[lo].p.x(), mNode[lo].p.y()};
        for (size_t k = lo + 1; k < hi; ++k) {
            const point2d& q = mNode[k].p;
            b.x0 = std::min(b.x0, q.x()); b.x1 = std::max(b.x1, q.x());
            b.y0 = std::min(b.y0, q.y()); b.y1 = std::max(b.y1, q.y());
        }
        const size_t mid = lo + (hi - lo) / 2;
        const bool alongX = b.x1 - b.x0 >= b.y1 - b.y0;
        std::nth_element(mNode.begin() + static_cast<std::ptrdiff_t>(lo), mNode.begin() + static_cast<std::ptrdiff_t>(mid),
                         mNode.begin() + static_cast<std::ptrdiff_t>(hi), [&](const node& u, const node& v) {
                             const double a = alongX ? u.p.x() : u.p.y(), c = alongX ? v.p.x() : v.p.y();
                             return a != c ? a < c : u.id < v.id;
                         });
        mNode[mid].bounds = b;
        mNode[mid].alongX = alongX;
        if (lo < mid) build(lo, mid);
        if (mid + 1 < hi) build(mid + 1, hi);
    }

    // Whether some sector may still find a nearer point in the box.
    static bool worthVisiting(const box& b, const point2d& p, const nearest& n)
    {
        const double d = squaredDistance(b, p);
        if (d >= n.farthest) return false;
        for (int s = 0; s < kSectors; ++s)
            if (d < n.squared[s] && boxMeetsSector(s, b, p)) return true;
        return false;
    }

    void search(const point2d& p, uint32_t self, size_t lo, size_t hi, nearest& n) const
    {
        const size_t mid = lo + (hi - lo) / 2;
        const node& at = mNode[mid];
        if (!worthVisiting(at.bounds, p, n)) return;
        if (at.id != self) {
            const double dx = at.p.x() - p.x(), dy = at.p.y() - p.y(), d = dx * dx + dy * dy;
            const int s = std::max(0, sectorOf(dx, dy));
            if (d < n.squared[s] || (d == n.squared[s] && at.id < n.at[s])) {
                n.squared[s] = d;
                n.at[s] = at.id;
                n.farthest = *std::max_element(n.squared.begin(), n.squared.end());
            }
        }
        const bool lowFirst = at.alongX ? p.x() < at.p.x() : p.y() < at.p.y();
        const size_t parts[2][2] = {{lo, mid}, {mid + 1, hi}};
        for (int k = 0; k < 2; ++k) {
            const auto [a, b] = parts[lowFirst ? k : 1 - k];
            if (a < b) search(p, self, a, b, n);
        }
    }

    std::vector<node> mNode;
};
} // namespace

std::vector<nearPair> sectorNeighbours(const std::vector<point2d>& points, const std::vector<uint32_t>& group)
{
    const pointTree tree(points);
    std::vector<nearPair> out;
    out.reserve(points.size() * 4);
    for (uint32_t k : tree.treeOrder()) {
        const auto n = tree.around(points[k], k);
        for (int s = 0; s < kSectors; ++s)
            if (n.at[s] != kNone && group[n.at[s]] != group[k])
                out.push_back({n.squared[s], std::min(k, n.at[s]), std::max(k, n.at[s])});
    }
    std::sort(out.begin(), out.end(), [](const nearPair& x, const nearPair& y) {
        if (x.squaredLength != y.squaredLength) return x.squaredLength < y.squaredLength;
        return x.a != y.a ? x.a < y.a : x.b < y.b;
    });
    out.erase(std::unique(out.begin(), out.end(), [](const nearPair& x, const nearPair& y) { return x.a == y.a && x.b == y.b; }),
              out.end());
    return out;
}

} // namespace qxdental
