// Appending to a hit list (TIDXLIST, items on the C heap): the list grows
// when it is full instead of writing past its capacity.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "geokernel/gkRecords.h"

// False only when the list is full and cannot grow; the hit is then lost.
inline bool appendIdx(TIDXLIST& list, uint32_t index)
{
    if (!list.items || list.count >= list.capacity) {
        const uint32_t have = list.items ? list.capacity : 0;
        if (have == UINT32_MAX || list.count > have)
            return false;
        const uint64_t want = have < 8 ? 16 : uint64_t(have) * 2;
        const uint32_t cap = want > UINT32_MAX ? UINT32_MAX : uint32_t(want);
        void* grown = std::realloc(list.items, sizeof(uint32_t) * size_t(cap));
        if (!grown)
            return false;
        list.items = static_cast<uint32_t*>(grown);
        list.capacity = cap;
    }
    list.items[list.count++] = index;
    return true;
}
