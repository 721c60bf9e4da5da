// Build and walk shared by the two polygon interval trees. Internal.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "geokernel/gkIvlTree.h"
#include "geokernel/gkPlanar.h"
#include "geokernel/gkPolyIvlTree.h"

namespace gk_detail {

// The sort runs on compact keys (y and the record's offset); the records
// follow the keys' final order. The same comparisons and swaps as on the
// records themselves, so the same order, ties included.
struct TYKey
{
    double y;
    int64_t at;
};

// Moves the key at j down to its place; the path's keys move up one level
// each. The comparisons are the swapping sift's, in its order, so the heap
// ends the same, ties and NaN included.
inline void siftDownByKey(TYKey* r, int64_t s, int64_t e, int64_t j)
{
    const TYKey moving = r[j];
    for (;;) {
        int64_t big = j;
        double bigY = moving.y;
        const int64_t l = 2 * j - s + 1, rr = l + 1;
        if (l <= e && r[l].y > bigY) {
            big = l;
            bigY = r[l].y;
        }
        if (rr <= e && r[rr].y > bigY)
            big = rr;
        if (big == j)
            break;
        r[j] = r[big];
        j = big;
    }
    r[j] = moving;
}

// The same sift for keys without NaN, in fewer comparisons: the hole goes
// down the larger children (the left one on a tie, as above) to the bottom,
// then back up while the key above it is not above the moving one. Below j
// the keys form a heap, so the path's keys never increase and the moving key
// ends where the sift above puts it.
inline void siftDownBottomUp(TYKey* r, int64_t s, int64_t e, int64_t j)
{
    const TYKey moving = r[j];
    int64_t k = j;
    // Two levels at a time while the four grandchildren exist: their keys are
    // read beside the children's, so each pair of levels waits on one load,
    // not two. Same comparisons and moves as one level at a time.
    for (int64_t l = 2 * k - s + 1, g = 2 * l - s + 1; g + 3 <= e; l = 2 * k - s + 1, g = 2 * l - s + 1) {
        const double g0 = r[g].y, g1 = r[g + 1].y, g2 = r[g + 2].y, g3 = r[g + 3].y;
        const int64_t right = int64_t(r[l + 1].y > r[l].y);
        const int64_t b0 = int64_t(g1 > g0), b1 = int64_t(g3 > g2);
        const int64_t c = l + right, gc = g + 2 * right + b0 + right * (b1 - b0);
        r[k] = r[c];
        r[c] = r[gc];
        k = gc;
    }
    for (int64_t l = 2 * k - s + 1; l <= e; l = 2 * k - s + 1) {
        // Added, not branched on: which child is larger is a coin toss.
        if (l < e)
            l += int64_t(r[l + 1].y > r[l].y);
        r[k] = r[l];
        k = l;
    }
    while (k != j) {
        const int64_t up = s + (k - s - 1) / 2;
        if (r[up].y > moving.y)
            break;
        r[k] = r[up];
        k = up;
    }
    r[k] = moving;
}

// Max-heap over [s, e] whose node j has the children 2j - s + 1 and 2j - s + 2.
// scratch holds at least e + 1 records, keys e - s + 1 keys.
inline void heapSortByKey(TIvlEndpoint* r, int64_t s, int64_t e, TIvlEndpoint* scratch, TYKey* keys)
{
    if (e <= s)
        return;
    bool nan = false;
    for (int64_t k = s; k <= e; ++k) {
        keys[k - s] = {r[k].y, k};
        nan = nan || r[k].y != r[k].y;
    }
    TYKey* key = keys - s;
    for (int64_t j = (s + e) / 2; j >= s; --j)
        siftDownByKey(key, s, e, j);
    // Taking the maximum off, the key moved to the root is a small one from
    // the bottom: it sinks nearly all the way, where going down first pays.
    for (int64_t last = e; last > s; --last) {
        std::swap(key[s], key[last]);
        if (nan)
            siftDownByKey(key, s, last - 1, s);
        else
            siftDownBottomUp(key, s, last - 1, s);
    }
    for (int64_t k = s; k <= e; ++k)
        scratch[k] = r[key[k].at];
    for (int64_t k = s; k <= e; ++k)
        r[k] = scratch[k];
}

inline void heapSortByKey(TIvlEndpoint* r, int64_t s, int64_t e, TIvlEndpoint* scratch)
{
    std::vector<TYKey> keys(e > s ? size_t(e - s + 1) : 0);
    heapSortByKey(r, s, e, scratch, keys.data());
}

template <class Pos>
struct PolyIvlBuilder
{
    TIvlEndpoint* rec;
    TIvlEndpoint* scratch;
    uint8_t* leaving;  // per edge: set while its other end leaves the middle with it
    TPolyIvlNode<Pos>* pool;  // room for a node per edge: each node keeps one at least
    int64_t used;
    bool noNaN;  // no y is NaN: both runs of a slice are sorted
    TIvlEndpoint* kept = nullptr;  // the tree's records: rec or scratch at the start

    // The y at position k (from 1) of the merge above of the sorted runs
    // [s, a - 1] and [a, e], found by a search on how many of the first k
    // come from the first run: its record i is among them exactly when it is
    // below the second run's record k - i - 1 (on equal y that one goes first).
    double mergedAt(Pos s, Pos a, Pos e, Pos k) const
    {
        const TIvlEndpoint* upper = rec + s;
        const TIvlEndpoint* lower = rec + a;
        Pos lo = k > e - a + 1 ? k - (e - a + 1) : 0, hi = k < a - s ? k : a - s;
        while (lo < hi) {
            const Pos i = lo + (hi - lo) / 2;
            if (upper[i].y < lower[k - i - 1].y)
                lo = i + 1;
            else
                hi = i;
        }
        // The later of the two runs' last taken records.
        if (lo > 0 && (lo == k || lower[k - lo - 1].y <= upper[lo - 1].y))
            return upper[lo - 1].y;
        return lower[k - lo - 1].y;
    }

    // The median y of the merged halves (on equal y the lower end first); false when a
    // NaN leaves the merge without records to take.
    bool medianOf(Pos s, Pos a, Pos e, double& h) const
    {
        const Pos steps = (e - s + 1) / 2;
        if (noNaN) {
            h = mergedAt(s, a, e, steps);
            return true;
        }
        Pos i = s, j = a;
        for (Pos n = 0; n < steps; ++n) {
            const bool takeA = j <= e && (i >= a || rec[j].y <= rec[i].y);
            if (!takeA && i >= a)
                return false;
            h = takeA ? rec[j++].y : rec[i++].y;
        }
        return true;
    }

    // An edge wholly below h (its upper end is) or wholly above it (its lower end is) takes
    // its other end along: marks (or clears) both kinds.
    void markLeaving(Pos s, Pos below, Pos e, Pos above, uint8_t mark)
    {
        for (Pos k = s; k < s + below; ++k)
            leaving[rec[k].edge] = mark;
        for (Pos k = e - above + 1; k <= e; ++k)
            leaving[rec[k].edge] = mark;
    }

    // Where the node's own records lie once the slice is laid out.
    struct NodeRecords
    {
        Pos first, aStart, last;
    };

    // Lays the slice out in scratch: the records below h, the node's own upper ends and
    // lower ends, the records above h. Needs the leaving edges marked.
    NodeRecords layOut(Pos s, Pos a, Pos e, Pos below, Pos above)
    {
        auto leaves = [&](Pos k) { return leaving[rec[k].edge] != 0; };
        Pos out = s;
        auto move = [&](Pos k) { scratch[out++] = rec[k]; };
        for (Pos k = s; k < s + below; ++k)
            move(k);
        for (Pos k = a; k <= e - above; ++k)
            if (leaves(k))
                move(k);
        const Pos first = out;
        for (Pos k = s + below; k < a; ++k)
            if (!leaves(k))
                move(k);
        const Pos aStart = out;
        for (Pos k = a; k <= e - above; ++k)
            if (!leaves(k))
                move(k);
        const Pos last = out - 1;
        for (Pos k = s + below; k < a; ++k)
            if (leaves(k))
                move(k);
        for (Pos k = e - above + 1; k <= e; ++k)
            move(k);
        return {first, aStart, last};
    }

    // Splits [s, e] ('b' records in [s, a - 1], 'a' records in [a, e]) into
    // the node at link; the edges above continue in a loop, those below
    // recurse (at most half of the slice each time).
    // A slice is read from rec and rearranged into scratch, and the two
    // trade places for the parts below and above: only a node's own records
    // are copied to kept, not its whole slice. Both are as found on return.
    void split(TPolyIvlNode<Pos>*& link, Pos s, Pos a, Pos e)
    {
        TIvlEndpoint* const from = rec;
        TIvlEndpoint* const to = scratch;
        TPolyIvlNode<Pos>** at = &link;
        while (s < e) {
            double h = 0.0;
            if (!medianOf(s, a, e, h)) {
                std::fputs("err.: median\n", stdout);
                break;
            }
            Pos below = 0, above = 0;
            while (s + below < a && rec[s + below].y < h)
                ++below;
            while (e - above >= a && rec[e - above].y > h)
                ++above;
            markLeaving(s, below, e, above, 1);
            const NodeRecords own = layOut(s, a, e, below, above);
            markLeaving(s, below, e, above, 0);
            if (scratch != kept)
                for (Pos k = own.first; k <= own.last; ++k)
                    kept[k] = scratch[k];
            std::swap(rec, scratch);

            auto* node = new (pool + used++) TPolyIvlNode<Pos>;
            node->split = h;
            node->start = own.first;
            node->aStart = own.aStart;
            node->end = own.last;
            *at = node;
            split(node->left, s, s + below, own.first - 1);
            at = &node->right;
            s = own.last + 1;
            a = e - above + 1;
        }
        // What no node took (a slice whose median failed) stays as it came.
        if (rec != kept)
            for (Pos k = s; k <= e; ++k)
                kept[k] = rec[k];
        rec = from;
        scratch = to;
    }
};

// Working room of a build over n edges beside the kept records and nodes.
struct TPolyIvlWork
{
    TIvlEndpoint* scratch;  // 2n
    TYKey* keys;            // n
    uint8_t* leaving;       // n, all clear
};

// Fills the endpoint array of n edges (2n records), sorts both halves and
// splits it into root, whose nodes (at most n) are placed in pool.
template <class Pos>
void buildPolyIvl(TPolyIvlNode<Pos>*& root, TIvlEndpoint* rec, TPolyIvlNode<Pos>* pool, const TPolyIvlWork& work,
                  const T2DVECF* pts, const uint32_t* edges, int64_t n)
{
    bool nan = false;
    for (int64_t i = 0; i < n; ++i) {
        const double ya = pts[edges[2 * i]].y, yb = pts[edges[2 * i + 1]].y;
        rec[i] = {int32_t(i), ya > yb ? ya : yb, 'b', 0};
        rec[2 * n - 1 - i] = {int32_t(i), ya > yb ? yb : ya, 'a', 0};
        nan = nan || ya != ya || yb != yb;
    }
    heapSortByKey(rec, 0, n - 1, work.scratch, work.keys);
    heapSortByKey(rec, n, 2 * n - 1, work.scratch, work.keys);
    PolyIvlBuilder<Pos> b{rec, work.scratch, work.leaving, pool, 0, !nan, rec};
    b.split(root, Pos(0), Pos(n), Pos(2 * n - 1));
}

// Coordinates of this size (2^-200 to 2^200) or 0 keep every product of the
// crossing test below finite and far from underflow, so its formula gives
// the sign. Read from the exponent: the test runs on every query.
inline bool ordinaryCoordinate(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const uint64_t exponent = (bits >> 52) & 0x7FF;
    return (bits << 1) == 0 || exponent - (1023 - 200) <= 400;
}

// The crossing's abscissa relative to p, or a number of its sign, where the
// formula's products may overflow to inf or NaN, or underflow (coordinates
// beyond about 1e154 or below 1e-154), and count the crossing on the wrong
// side or on p itself: the exact sign decides there.
[[gnu::cold]] inline double guardedCrossing(const T2DVECF& P, const T2DVECF& Q, const T2DVECF& p, double a, double b)
{
    const double dP = P.x - p.x, dQ = Q.x - p.x, u = b * dP, v = a * dQ, num = u - v;
    const double X = num / (b - a);
    for (double c : {P.x, P.y, Q.x, Q.y, p.x, p.y})
        if (!std::isfinite(c))
            return X;
    constexpr double kTiny = 0x1p-960;
    const bool overflow = !(std::fabs(num) <= DBL_MAX);
    const bool underflow = (std::fabs(u) < kTiny && b != 0.0 && dP != 0.0) || (std::fabs(v) < kTiny && a != 0.0 && dQ != 0.0);
    const double towards = b > a ? 1.0 : -1.0;
    if (overflow || underflow)
        return double(orient2dSign(p, P, Q)) * towards;
    // A quotient that underflowed or a difference b - a that overflowed.
    return X != 0.0 || num == 0.0 ? X : (num > 0.0 ? towards : -towards);
}

// Adds the crossing of p's horizontal line with edge k; true when p is one
// of its ends. Guarded where a coordinate is not ordinary.
template <bool Guarded>
inline bool crossEdge(const T2DVECF* pts, const uint32_t* edges, int64_t k, const T2DVECF& p,
                      int64_t& leftCount, int64_t& rightCount)
{
    const T2DVECF& P = pts[edges[2 * k]];
    const T2DVECF& Q = pts[edges[2 * k + 1]];
    if ((P.x == p.x && P.y == p.y) || (Q.x == p.x && Q.y == p.y))
        return true;
    const double a = P.y - p.y, b = Q.y - p.y;
    if ((a <= 0.0 && b > 0.0) || (b <= 0.0 && a > 0.0)) {
        const double X = Guarded ? guardedCrossing(P, Q, p, a, b) : (b * (P.x - p.x) - a * (Q.x - p.x)) / (b - a);
        if (X > 0.0)
            ++rightCount;
        else if (X < 0.0)
            ++leftCount;
    }
    return false;
}

template <class Pos, bool Guarded = false>
char walkPolyIvl(const TPolyIvlNode<Pos>* node, const TIvlEndpoint* rec, const T2DVECF* pts,
                 const uint32_t* edges, const T2DVECF& p, int64_t& leftCount, int64_t& rightCount)
{
    while (node) {
        if (p.y < node->split) {
            for (Pos k = node->aStart; k <= node->end && rec[k].y <= p.y; ++k)
                if (crossEdge<Guarded>(pts, edges, rec[k].edge, p, leftCount, rightCount))
                    return 'v';
            node = node->left;
        } else if (p.y > node->split) {
            for (Pos k = node->aStart - 1; k >= node->start && rec[k].y >= p.y; --k)
                if (crossEdge<Guarded>(pts, edges, rec[k].edge, p, leftCount, rightCount))
                    return 'v';
            node = node->right;
        } else {
            for (Pos k = node->start; k < node->aStart; ++k)
                if (crossEdge<Guarded>(pts, edges, rec[k].edge, p, leftCount, rightCount))
                    return 'v';
            return '?';
        }
    }
    return '?';
}

}  // namespace gk_detail
