/*
 * Indexes triangles by height so that a sector query need only look at those in nearby height
 * buckets. build() copies the corners in tree leaf order into slots_, picks a bucket count, then
 * lays out entries_ so that the slot positions of bucket b run from first_[b] up to first_[b + 1].
 * A triangle is entered in each bucket its height range reaches. A build that fails leaves the
 * index empty.
 */
#include "geokernel/gkHeightIndex.h"

#include <algorithm>
#include <new>

#include "idxAppend.h"

bool C3DTriHeightIndex::finiteSection(const TSECTOR& s)
{
    const double v[] = {s.from, s.to, s.apex.x, s.apex.y, s.apex.z,
                        s.dirFrom.x, s.dirFrom.y, s.dirFrom.z, s.dirTo.x, s.dirTo.y, s.dirTo.z};
    for (double x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

uint32_t C3DTriHeightIndex::bucketOf(double z) const
{
    // Monotone in z, so a height range's buckets hold every height inside it.
    const double q = (z - base_) * perHeight_;
    // first_ has one entry more than there are buckets, so it must be sized before this is called.
    // The clamp puts the topmost height, where q may equal the bucket count, into the last bucket.
    // z must not lie below base_, since a negative q does not fit an unsigned index.
    const uint32_t last = uint32_t(first_.size() - 2);
    return q < double(last) ? uint32_t(q) : last;
}

bool C3DTriHeightIndex::build(const C3DTriAABBTree& tree)
{
    slots_.clear();
    heights_.clear();
    first_.clear();
    entries_.clear();
    const uint32_t n = tree.leafCount;
    if (!tree.leaves || n == 0)
        return false;
    try {
        slots_.resize(n);
        heights_.resize(n);
        std::vector<double> extent(n);
        for (uint32_t pos = 0; pos < n; ++pos) {
            Slot& s = slots_[pos];
            s.triangle = tree.leaves[pos]->index;
            s.scale = 0.0;
            Span z{HUGE_VAL, -HUGE_VAL};
            for (int k = 0; k < 3; ++k) {
                const T3DVECF& c = tree.corner(s.triangle, k);
                // One non-finite corner rejects the whole tree, as it would spoil the height
                // limits and the bucket numbers.
                if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) {
                    slots_.clear();
                    heights_.clear();
                    return false;
                }
                s.corner[k] = c;
                // Only x and y enter the scale; heights are left out.
                s.scale = std::max({s.scale, std::fabs(c.x), std::fabs(c.y)});
                z.lo = std::min(z.lo, c.z);
                z.hi = std::max(z.hi, c.z);
            }
            heights_[pos] = z;
            extent[pos] = z.hi - z.lo;
        }
        base_ = heights_[0].lo;
        top_ = heights_[0].hi;
        for (const Span& z : heights_) {
            base_ = std::min(base_, z.lo);
            top_ = std::max(top_, z.hi);
        }
        // Buckets about as tall as a typical triangle; halved in number
        // while tall triangles would fill too many of them.
        std::nth_element(extent.begin(), extent.begin() + n / 2, extent.end());
        const double typical = extent[n / 2];
        const double range = top_ - base_;
        // A median height of zero, from many flat triangles, asks for n buckets. Heights from 0 to
        // 100 with a median of 5 ask for 20, so z = 37 above base 0 falls into bucket 7.
        const double want = typical > 0.0 ? range / typical : double(n);
        uint32_t buckets = range > 0.0 && std::isfinite(range) ? uint32_t(std::clamp(want, 1.0, 2.0 * n)) : 1;
        for (;;) {
            perHeight_ = buckets > 1 ? buckets / range : 0.0;
            // A tiny range can make the quotient infinite. One bucket with factor 0 then takes all
            // triangles.
            if (!std::isfinite(perHeight_)) {
                buckets = 1;
                perHeight_ = 0.0;
            }
            first_.assign(size_t(buckets) + 1, 0);
            uint64_t total = 0;
            for (const Span& z : heights_)
                total += bucketOf(z.hi) - bucketOf(z.lo) + 1;
            // Allows six entries a triangle on average, which bounds the memory. Halving with
            // rounding up still shrinks any count above 1, so the loop ends.
            if (buckets == 1 || total <= 6 * uint64_t(n))
                break;
            buckets = (buckets + 1) / 2;
        }
        for (const Span& z : heights_)
            for (uint32_t b = bucketOf(z.lo), e = bucketOf(z.hi); b <= e; ++b)
                ++first_[b + 1];
        for (uint32_t b = 0; b < buckets; ++b)
            first_[b + 1] += first_[b];
        entries_.resize(first_[buckets]);
        // A separate write cursor for each bucket, so that first_ keeps the starts while entries_
        // is filled.
        std::vector<uint32_t> fill(first_.begin(), first_.end() - 1);
        for (uint32_t pos = 0; pos < n; ++pos)
            for (uint32_t b = bucketOf(heights_[pos].lo), e = bucketOf(heights_[pos].hi); b <= e; ++b)
                entries_[fill[b]++] = pos;
        return true;
    } catch (const std::bad_alloc&) {
        slots_.clear();
        heights_.clear();
        first_.clear();
        entries_.clear();
        return false;
    }
}

bool C3DTriHeightIndex::collectSectorHits(const TSECTOR& s, bool skip, uint32_t own, TIDXLIST& hits,
                                          bool& stored) const
{
    stored = true;
    // appendIdx stands before the && so that later hits are still tried after one failed to be
    // stored; stored then stays false. The return value is that of the visit and does not report
    // lost hits.
    return visitSectorHits(s, skip, own, [&](uint32_t t, const double*, uint8_t) { stored = appendIdx(hits, t) && stored; });
}
