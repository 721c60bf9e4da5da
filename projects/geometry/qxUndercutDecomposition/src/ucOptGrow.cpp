// Region growing over the free gaps: a breadth-first walk (mode 0) and three
// best-first modes that differ in how often candidate widths are refreshed.
#include <functional>
#include <map>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "geokernel/gkFrames.h"
#include "geokernel/gkQueue.h"
#include "ucFail.h"
#include "ucOptimisation.h"

namespace {

// Callers read the result as a two-element array, so to must directly follow from in TSECTOR.
const double* gapOf(const COptimisation& o, uint32_t t) { return &o.sections[t].from; }

// Width of t's gap within the common range; false when they do not overlap.
bool widthIn(const COptimisation& o, uint32_t t, double& w)
{
    double cut[2];
    if (!intervalIntersection(gapOf(o, t), o.common, cut))
        return false;
    w = cut[1] - cut[0];
    return true;
}

// Sets w whenever the gap overlaps the common range, even if the answer is false because w is
// below f_wid.
bool fits(const COptimisation& o, uint32_t t, double& w) { return widthIn(o, t, w) && w >= o.prm.f_wid; }

// The common range can only shrink here. Without an overlap it stays unchanged, so callers test
// the overlap first.
void narrowTo(COptimisation& o, uint32_t t)
{
    double cut[2];
    if (intervalIntersection(gapOf(o, t), o.common, cut)) {
        o.common[0] = cut[0];
        o.common[1] = cut[1];
    }
}

template <class F>
void forNeighbours(const COptimisation& o, uint32_t t, F f)
{
    for (uint32_t k = 0; k < o.adj.inc.counts[t]; ++k)
        f(o.adj.inc.lists[t][k]);
}

// Accepts triangles in order of distance from the seed. The result depends on that order, since
// each acceptance narrows the range for those still queued.
void breadthFirst(COptimisation& o, uint32_t seed)
{
    using Queue = CQueue<unsigned long>;
    Queue::Pool pool{};
    // Releases the pool on every way out, including the early return and a throw.
    struct PoolOwner
    {
        Queue::Pool& p;
        ~PoolOwner() { p.release(); }
    } owner{pool};
    if (!pool.init(int32_t(o.mesh.triangleCount)))
        throw std::bad_alloc();
    Queue queue;
    queue.pool = &pool;
    o.common[0] = o.initial[0];
    o.common[1] = o.initial[1];
    if (o.common[1] - o.common[0] < o.prm.f_wid)
        return;
    queue.push(seed);
    // Bits are set when a triangle is queued, not when it is taken out, so none is queued twice
    // and the queue never holds more than triangleCount entries.
    o.visitedBits.set(seed);
    while (!queue.empty()) {
        const uint32_t t = uint32_t(queue.pop());
        double w;
        // A triangle that does not fit is not expanded, which keeps the accepted region connected.
        // It stays visited, as a range that only shrinks cannot make it fit later.
        if (!fits(o, t, w))
            continue;
        narrowTo(o, t);
        o.acceptedBits.set(t);
        forNeighbours(o, t, [&](uint32_t n) {
            if (!o.visitedBits.test(n) && o.roiBits.test(n)) {
                queue.push(n);
                o.visitedBits.set(n);
            }
        });
    }
}

// Candidates ordered by width, widest first; equal widths by larger index.
struct WiderFirst
{
    bool operator()(const std::pair<double, uint32_t>& a, const std::pair<double, uint32_t>& b) const
    {
        return a.first > b.first || (a.first == b.first && a.second > b.second);
    }
};

// Grows from the seed by taking the widest candidate next. byWidth_, widthOf_ and pending_
// describe the same candidates and must change together.
class CBestFirst
{
public:
    explicit CBestFirst(COptimisation& o) : o_(o) {}

    void run(int mode, uint32_t seed)
    {
        using ucStatus::optimisation;
        static constexpr optimisation kNarrowSeed[4] = {optimisation::ok, optimisation::narrowSeedMode1,
                                                        optimisation::narrowSeedMode2, optimisation::narrowSeedMode3};
        // The range starts as the seed's own gap, not as the initial range that mode 0 uses.
        o_.common[0] = o_.sections[seed].from;
        o_.common[1] = o_.sections[seed].to;
        if (o_.common[1] - o_.common[0] < o_.prm.f_wid)
            fail(kNarrowSeed[mode]);
        o_.acceptedBits.set(seed);
        o_.visitedBits.set(seed);
        lookAround(seed);
        // n_rfr below 1 refreshes after every acceptance, as mode 1 does.
        const int64_t period = o_.prm.n_rfr < 1 ? 1 : o_.prm.n_rfr;
        for (int64_t pass = 1; !byWidth_.empty(); ++pass) {
            // Copied, not referenced: accept() erases this entry, and t is still needed for
            // lookAround().
            const auto [stored, t] = *byWidth_.begin();
            double w = 0.0;
            if (mode == 3) {
                if (!widthIn(o_, t, w))
                    break;
                // Mode 3 refreshes when the top width turns out stale. An equal width needs no
                // f_wid test, because it passed one when it was stored.
                if (w != stored) {
                    refresh();
                    continue;
                }
                accept(t);
            } else {
                if (!fits(o_, t, w))
                    break;
                accept(t);
                if (mode == 1 || pass % period == 0)
                    refresh();
            }
            // Runs after the range was narrowed, so new candidates are stored with their current
            // width.
            lookAround(t);
        }
        byWidth_.clear();
    }

private:
    void lookAround(uint32_t t)
    {
        forNeighbours(o_, t, [&](uint32_t n) {
            // Marked visited even if it then fails to fit, for the same reason as in breadthFirst.
            if (!o_.roiBits.test(n) || o_.visitedBits.test(n) || !o_.visitedBits.set(n))
                return;
            double w;
            if (o_.sections[n].from < o_.sections[n].to && fits(o_, n, w)) {
                byWidth_.insert({w, n});
                widthOf_.emplace(n, w);
                pending_.insert(n);
            }
        });
    }

    void accept(uint32_t t)
    {
        narrowTo(o_, t);
        o_.acceptedBits.set(t);
        byWidth_.erase(byWidth_.begin());
        pending_.erase(t);
        widthOf_.erase(t);
    }

    // Measures every candidate against the present range. With f_wid 35 and range 40 to 100, gaps
    // 60 to 120 and 40 to 78 have widths 40 and 38; accepting the first leaves 60 to 100, the
    // second falls to 18 and is dropped.
    void refresh()
    {
        dropped_.clear();
        for (uint32_t c : pending_) {
            const double old = widthOf_[c];
            double w;
            if (!fits(o_, c, w)) {
                widthOf_.erase(c);
                // The set is keyed by width, so the entry can be found only with the old width
                // from widthOf_.
                byWidth_.erase({old, c});
                dropped_.push_back(c);
            } else {
                widthOf_[c] = w;
                byWidth_.erase({old, c});
                byWidth_.insert({w, c});
            }
        }
        // Erasing is put off until here because the loop above iterates over pending_.
        for (uint32_t c : dropped_)
            pending_.erase(c);
    }

    COptimisation& o_;
    std::set<std::pair<double, uint32_t>, WiderFirst> byWidth_;
    std::map<uint32_t, double> widthOf_;
    std::set<uint32_t> pending_;
    std::vector<uint32_t> dropped_;
};

}  // namespace

void growRegion(COptimisation& o, uint32_t seed, CStageReport& rep)
{
    const int mode = o.prm.T_bfs;
    // Leaving before begin() prints no label for an unknown mode, and keeps the mode a valid index
    // into kNarrowSeed.
    if (mode < 0 || mode > 3)
        return;
    rep.begin("land(bfs) :: connected region with minimal milling gap for each triangle");
    if (mode == 0)
        breadthFirst(o, seed);
    else
        CBestFirst(o).run(mode, seed);
    rep.end();
}
