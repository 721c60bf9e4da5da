/*
 * Splits a triangle mesh into connected regions of a bit set, and uses them to settle two such
 * sets, S and R, against each other. A breadth-first walk over the adjacency table underlies both
 * the lands of a set and the regions it encloses. mergeLands drives the rest: enclosed lands are
 * absorbed and small ones handed over, first in favour of S and then of R, after which holes,
 * notches and spikes are treated in each set alone. The helpers report failure by returning false,
 * and the merge steps turn that into a status code naming the step.
 */
#include "ucLands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <new>
#include <vector>

#include "geokernel/gkVector.h"
#include "ucFail.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// Breadth-first regions of triangles whose membership equals `member`. Each
// region is handed to `visit` as its triangles from the last reached back to
// the seed: the order they left the queue in, reversed.
template <class Visit>
void walkRegions(const TINCIDENCE& adj, const CBitVector& set, bool member, Visit visit)
{
    const uint32_t n = uint32_t(set.size());
    // A triangle is marked when it is queued, not when it is taken out, so one reached from two
    // neighbours still enters its region once.
    std::vector<uint8_t> seen(n, 0);
    std::deque<uint32_t> work;
    std::vector<uint32_t> land;
    // Seeds ascend, so regions come out ordered by their lowest triangle, and after the reversal
    // that triangle is last. Members 0-1-2 in a strip are visited as 2, 1, 0.
    for (uint32_t seed = 0; seed < n; ++seed) {
        if (seen[seed] || set.test(seed) != member)
            continue;
        seen[seed] = 1;
        work.push_back(seed);
        land.clear();
        while (!work.empty()) {
            const uint32_t t = work.front();
            work.pop_front();
            land.push_back(t);
            const uint32_t* nb = adj.lists[t];
            for (uint32_t k = 0; k < adj.counts[t]; ++k) {
                const uint32_t u = nb[k];
                if (u < n && !seen[u] && set.test(u) == member) {
                    seen[u] = 1;
                    work.push_back(u);
                }
            }
        }
        std::reverse(land.begin(), land.end());
        // The same buffer is refilled for the next region, so a visitor that wants to keep the
        // triangles must copy them.
        visit(land);
    }
}

bool touches(const TINCIDENCE& adj, const CBitVector& set, const std::vector<uint32_t>& region)
{
    for (uint32_t t : region)
        for (uint32_t k = 0; k < adj.counts[t]; ++k)
            if (set.test(adj.lists[t][k]))
                return true;
    return false;
}

bool hasAdjacency(const TINCIDENCE& adj) { return adj.lists != nullptr && adj.counts != nullptr; }

// The result owns a malloc'd array. Failure is thrown rather than returned, and findLands and
// enclosedLands catch it.
TIDXLIST toList(const std::vector<uint32_t>& v)
{
    TIDXLIST l{};
    if (v.empty())
        return l;
    l.items = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * v.size()));
    if (!l.items)
        throw std::bad_alloc();
    for (size_t i = 0; i < v.size(); ++i)
        l.items[i] = v[i];
    l.count = l.capacity = uint32_t(v.size());
    return l;
}

bool toLists(std::vector<std::vector<uint32_t>>& lands, TIDXLISTS& out)
{
    initIdxList(out);
    if (lands.empty())
        return true;
    out.items = static_cast<TIDXLIST*>(std::calloc(lands.size(), sizeof(TIDXLIST)));
    if (!out.items)
        return false;
    out.capacity = uint32_t(lands.size());
    for (auto& land : lands) {
        out.items[out.count] = toList(land);
        // Counted only once its list is built, so if toList throws, out.count still covers just
        // the finished lists and releasing out remains valid.
        ++out.count;
    }
    return true;
}

// The connected piece of the mesh (members and non-members alike) each triangle lies in: the
// regions of a set that holds every triangle.
std::vector<uint32_t> meshPieces(const TINCIDENCE& adj, uint32_t n)
{
    CBitVector all;
    if (!all.resize(n))
        throw std::bad_alloc();
    all.setAll();
    std::vector<uint32_t> piece(n, kNone);
    uint32_t next = 0;
    // Every triangle is in the set, so the walk reaches them all and no kNone is left in the
    // result.
    walkRegions(adj, all, true, [&](const std::vector<uint32_t>& r) {
        for (uint32_t t : r)
            piece[t] = next;
        ++next;
    });
    return piece;
}

// The regions outside the set that touch it, minus the largest (first on ties). The largest
// is taken in each connected piece of the mesh: on a mesh of two shells, each shell keeps its
// own surrounding area, and the second shell's is no hole of the first one's lands.
void enclosedRegions(const TINCIDENCE& adj, const CBitVector& set,
                     std::vector<std::vector<uint32_t>>& out)
{
    std::vector<std::vector<uint32_t>> touching;
    walkRegions(adj, set, false, [&](const std::vector<uint32_t>& r) {
        // A region with no member next to it surrounds nothing and is dropped before the sizes are
        // compared.
        if (touches(adj, set, r))
            touching.push_back(r);
    });
    if (touching.empty())
        return;
    const std::vector<uint32_t> piece = meshPieces(adj, uint32_t(set.size()));
    // Per piece, the index in `touching` of its largest region.
    std::vector<size_t> largest;
    for (size_t i = 0; i < touching.size(); ++i) {
        // A region is connected and so lies in a single piece, which means any of its triangles
        // can name the piece.
        const uint32_t p = piece[touching[i].front()];
        if (p >= largest.size())
            largest.resize(size_t(p) + 1, SIZE_MAX);
        // Size is the triangle count, not the area, and the strict comparison keeps the first on
        // ties. With regions of 5, 9 and 9 triangles in one piece, the second is taken as the
        // surroundings and the other two are reported as enclosed.
        if (largest[p] == SIZE_MAX || touching[i].size() > touching[largest[p]].size())
            largest[p] = i;
    }
    for (size_t i = 0; i < touching.size(); ++i)
        if (i != largest[piece[touching[i].front()]])
            out.push_back(std::move(touching[i]));
}

uint32_t membersAround(const TINCIDENCE& adj, const CBitVector& set, uint32_t t)
{
    uint32_t c = 0;
    for (uint32_t k = 0; k < adj.counts[t]; ++k)
        c += set.test(adj.lists[t][k]) ? 1 : 0;
    return c;
}

}  // namespace

bool findLands(const TINCIDENCE& adj, const CBitVector& set, TIDXLISTS& out)
{
    if (!hasAdjacency(adj))
        return false;
    try {
        std::vector<std::vector<uint32_t>> lands;
        walkRegions(adj, set, true, [&](const std::vector<uint32_t>& r) { lands.push_back(r); });
        return toLists(lands, out);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool enclosedLands(const TINCIDENCE& adj, const CBitVector& set, TIDXLISTS& out)
{
    if (!hasAdjacency(adj))
        return false;
    try {
        std::vector<std::vector<uint32_t>> lands;
        enclosedRegions(adj, set, lands);
        return toLists(lands, out);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// All holes are collected before the first bit is set, so filling one cannot change which regions
// count as holes.
bool fillHoles(const TINCIDENCE& adj, CBitVector& set)
{
    if (!hasAdjacency(adj))
        return false;
    try {
        std::vector<std::vector<uint32_t>> holes;
        enclosedRegions(adj, set, holes);
        for (const auto& h : holes)
            for (uint32_t t : h)
                set.set(t);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool fillNotches(const TINCIDENCE& adj, CBitVector& set)
{
    if (!hasAdjacency(adj))
        return false;
    // Neighbours are counted in a copy, so a triangle filled in this pass does not make its
    // neighbour a notch until the next call.
    const CBitVector before(set);
    // Exactly two: a non-member with three member neighbours is left alone here, being a
    // one-triangle region that is fillHoles' concern.
    for (uint32_t t = 0; t < set.size(); ++t)
        if (!before.test(t) && membersAround(adj, before, t) == 2)
            set.set(t);
    return true;
}

bool removeSpikes(const TINCIDENCE& adj, CBitVector& set)
{
    if (!hasAdjacency(adj))
        return false;
    // Judged on a copy, so one call takes off one layer. In a lone strip 0-1-2-3 the ends have one
    // member neighbour each and go, while 1 and 2 have two and stay until a second call.
    const CBitVector before(set);
    for (uint32_t t = 0; t < set.size(); ++t)
        if (before.test(t) && (adj.counts[t] == 0 || membersAround(adj, before, t) < 2))
            set.reset(t);
    return true;
}

// Triangles are listed in ascending order, and the array holds exactly as many as there are set
// bits. An empty set gives an empty list and true.
bool listFromBits(const CBitVector& set, TIDXLIST& out)
{
    initIdxList(out);
    const uint64_t n = set.count();
    if (n == 0)
        return true;
    out.items = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * n));
    if (!out.items)
        return false;
    out.capacity = uint32_t(n);
    for (uint32_t t = 0; t < set.size(); ++t)
        if (set.test(t))
            out.items[out.count++] = t;
    return true;
}

// Sums half the cross product length of two edges per triangle, so winding does not matter.
// Missing mesh arrays or an empty land give 0, which counts as small against any positive
// threshold.
double landArea(const T3DMESH& mesh, const TIDXLIST& land)
{
    if (!mesh.vertices || !mesh.triangles || !land.items)
        return 0.0;
    double sum = 0.0;
    for (uint32_t i = 0; i < land.count; ++i) {
        const uint32_t* t = mesh.triangles + 3 * size_t(land.items[i]);
        T3DVECF e1, e2, n;
        sub3d(e1, mesh.vertices[t[2]], mesh.vertices[t[0]]);
        sub3d(e2, mesh.vertices[t[1]], mesh.vertices[t[0]]);
        cross3d(n, e1, e2);
        sum += 0.5 * length3d(n);
    }
    return sum;
}

// True for an empty land.
bool landInSet(const TIDXLIST& land, const CBitVector& set)
{
    for (uint32_t i = 0; i < land.count; ++i)
        if (!set.test(land.items[i]))
            return false;
    return true;
}

namespace {

using ucStatus::division;

// Owns a TIDXLISTS for the length of one step.
struct CLands
{
    // Starts empty because findLands and enclosedLands return before touching their output when
    // the adjacency is missing, and the destructor releases it regardless.
    TIDXLISTS l{};
    ~CLands() { releaseIdxLists(l); }
};

void setAll(CBitVector& v, const TIDXLIST& l) { v.setList(l); }
void resetAll(CBitVector& v, const TIDXLIST& l) { v.resetList(l); }

// Steps 2 and 4: enclosed lands of `own` go to it; `other` gives up what is small.
void absorbEnclosed(const TMergeArgs& a, CBitVector& own, CBitVector& other, CBitVector& N,
                    CBitVector& W, division codeEnclosed, division codeLands)
{
    CLands enclosed;
    if (!enclosedLands(a.adj, own, enclosed.l))
        fail(codeEnclosed);
    for (uint32_t i = 0; i < enclosed.l.count; ++i) {
        const TIDXLIST& L = enclosed.l.items[i];
        // The land joins own whatever its size; the cases below only decide what the other sets
        // lose.
        setAll(own, L);
        const double area = landArea(a.mesh, L);
        if (landInSet(L, N)) {
            resetAll(N, L);
        } else if (landInSet(L, other)) {
            // A land wholly in other with an area of at least f_srf stays there too, so it then
            // belongs to both sets.
            if (area < a.f_srf)
                resetAll(other, L);
        } else if (area < a.f_srf) {
            resetAll(N, L);
            resetAll(other, L);
        } else {
            // A large mixed land is judged by its parts: W, scratch space cleared for each such
            // land, receives the triangles of other inside it, and each connected piece is weighed
            // separately. With f_srf 10, pieces of area 4 and 12 in a land of 25 leave other
            // without the first but still holding the second.
            W.resetAll();
            for (uint32_t k = 0; k < L.count; ++k)
                if (other.test(L.items[k]))
                    W.set(L.items[k]);
            CLands pieces;
            if (!findLands(a.adj, W, pieces.l))
                fail(codeLands);
            for (uint32_t m = 0; m < pieces.l.count; ++m)
                if (landArea(a.mesh, pieces.l.items[m]) < a.f_srf)
                    resetAll(other, pieces.l.items[m]);
        }
    }
}

// Steps 3 and 5: small lands of `from` that touch `to` move over.
void handOverSmall(const TMergeArgs& a, CBitVector& from, CBitVector& to, division code)
{
    CLands lands;
    if (!findLands(a.adj, from, lands.l))
        fail(code);
    for (uint32_t i = 0; i < lands.l.count; ++i) {
        const TIDXLIST& L = lands.l.items[i];
        // An area equal to f_srf is not small. A small land with no neighbour in `to` also stays
        // where it is.
        if (landArea(a.mesh, L) >= a.f_srf)
            continue;
        bool touching = false;
        for (uint32_t k = 0; k < L.count && !touching; ++k) {
            const uint32_t t = L.items[k];
            for (uint32_t j = 0; j < a.adj.counts[t] && !touching; ++j)
                touching = to.test(a.adj.lists[t][j]);
        }
        if (touching) {
            setAll(to, L);
            resetAll(from, L);
        }
    }
}

}  // namespace

void mergeLands(const TMergeArgs& a, CBitVector& S, CBitVector& R)
{
    const uint64_t n = a.mesh.triangleCount;
    CBitVector N, W;
    if (!N.resize(n))
        fail(division::unsetBits);
    if (!W.resize(n))
        fail(division::workBits);
    // N becomes the triangles in neither S nor R; absorbEnclosed uses it to recognise enclosed
    // lands that take nothing from the other set.
    N.setAll();
    N.subtract(S);
    N.subtract(R);

    // The order matters: S absorbs and receives small lands before R gets its turn, so R's steps
    // work on what S has left.
    absorbEnclosed(a, S, R, N, W, division::singularEnclosed, division::singularEnclosedPieces);
    handOverSmall(a, R, S, division::regularSmallLands);
    absorbEnclosed(a, R, S, N, W, division::regularEnclosed, division::regularEnclosedPieces);
    handOverSmall(a, S, R, division::singularSmallLands);

    // From here on each step changes one set without clearing triangles from the other, so S and R
    // may overlap in the result.
    if (!fillHoles(a.adj, S))
        fail(division::singularHoles);
    if (!fillHoles(a.adj, R))
        fail(division::regularHoles);
    static constexpr division kNotch[4] = {division::singularNotches, division::singularNotchesAgain,
                                           division::regularNotches, division::regularNotchesAgain};
    static constexpr division kSpike[4] = {division::singularSpikes, division::singularSpikesAgain,
                                           division::regularSpikes, division::regularSpikesAgain};
    // Indexed in step with kNotch and kSpike. Each set appears twice because one call does not
    // cascade, and all notches are filled before any spike is removed, so a filled neighbour can
    // save a triangle from removal.
    CBitVector* sets[4] = {&S, &S, &R, &R};
    for (int i = 0; i < 4; ++i)
        if (!fillNotches(a.adj, *sets[i]))
            fail(kNotch[i]);
    for (int i = 0; i < 4; ++i)
        if (!removeSpikes(a.adj, *sets[i]))
            fail(kSpike[i]);
}
