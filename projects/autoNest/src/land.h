// A land for the kernel, owned: rings are kept here and the C record points into them.
#pragma once
#include <vector>
#include "autoNestCore.h"
#include "qx/string.h"
#include "qxGeo/polyline2d.h"

namespace qxdental {

using ringPoints = std::vector<landPoint>;

// The points of a polyline, same count and order.
ringPoints toLandRing(const qxGeo::polyline2d& p);

class landBuffer {
public:
    landBuffer() = default;
    landBuffer(const landBuffer& o) : mIn(o.mIn), mOu(o.mOu) {}
    landBuffer& operator=(const landBuffer& o) { mIn = o.mIn; mOu = o.mOu; return *this; }

    void clear() { mIn.clear(); mOu.clear(); }
    void addIn(const qxGeo::polyline2d& p) { mIn.push_back(toLandRing(p)); }
    void addOu(const qxGeo::polyline2d& p) { mOu.push_back(toLandRing(p)); }
    const std::vector<ringPoints>& in() const { return mIn; }
    const std::vector<ringPoints>& ou() const { return mOu; }

    // The C record over the rings; valid until the land changes.
    const nestLand* record() const;

private:
    std::vector<ringPoints> mIn, mOu;
    mutable std::vector<landRing> mInView, mOuView;
    mutable nestLand mRecord{};
};

// The land file (.pol): each ring of `in`, then of `ou`, as "<in_k>", "x y 0.0" lines and
// "</in_k>". A file that cannot be opened is skipped.
void writeLandFile(const qx::string& path, const landBuffer& land);

} // namespace qxdental
