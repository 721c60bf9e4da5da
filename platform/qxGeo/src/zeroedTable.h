// Zeroed tables that are probed at random. A large one gets a mapping of its own in
// transparent huge pages: with ordinary pages nearly every probe of a table of many megabytes
// misses the TLB. Where the kernel has no huge pages it keeps ordinary ones.
#pragma once
#include <cstddef>
#include <type_traits>
#include <utility>

namespace qxGeo::detail {

// bytes of zeroes; throws std::bad_alloc when there is no room.
void* zeroedBlock(size_t bytes);
void releaseZeroedBlock(void* p, size_t bytes);

template <class T>
class zeroedTable {
    static_assert(std::is_trivially_copyable_v<T>, "the table is zeroed, never constructed");

public:
    zeroedTable() = default;
    explicit zeroedTable(size_t n) : mData(static_cast<T*>(zeroedBlock(n * sizeof(T)))), mSize(n) {}
    ~zeroedTable() { releaseZeroedBlock(mData, mSize * sizeof(T)); }
    zeroedTable(zeroedTable&& o) noexcept : mData(std::exchange(o.mData, nullptr)), mSize(std::exchange(o.mSize, 0)) {}
    zeroedTable& operator=(zeroedTable&& o) noexcept {
        std::swap(mData, o.mData);
        std::swap(mSize, o.mSize);
        return *this;
    }

    T& operator[](size_t i) { return mData[i]; }
    const T& operator[](size_t i) const { return mData[i]; }
    size_t size() const { return mSize; }
    T* begin() { return mData; }
    T* end() { return mData + mSize; }

private:
    T* mData = nullptr;
    size_t mSize = 0;
};

} // namespace qxGeo::detail
