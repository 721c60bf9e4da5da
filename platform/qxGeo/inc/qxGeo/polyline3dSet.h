// Polylines read from a file, each with the properties the file gave it, in file order.
#pragma once
#include <vector>
#include "qx/genericValue.h"
#include "qx/refcount.h"
#include "qxGeo/polyline3d.h"

namespace qxGeo {

class polyline3dSet {
public:
    struct entry {
        qx::sharedPtr<polyline3d> polyline;  // may be empty
        qx::genericSet properties;
    };

    void add(qx::sharedPtr<polyline3d> polyline, qx::genericSet properties = {}) {
        mEntries.push_back({std::move(polyline), std::move(properties)});
    }
    size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }
    const entry& at(size_t i) const { return mEntries.at(i); }
    entry& at(size_t i) { return mEntries.at(i); }
    auto begin() const { return mEntries.begin(); }
    auto end() const { return mEntries.end(); }
    void clear() { mEntries.clear(); }
    void swap(polyline3dSet& o) noexcept { mEntries.swap(o.mEntries); }

private:
    std::vector<entry> mEntries;
};

} // namespace qxGeo
