// The format readers behind meshfactory: each throws meshFormatError for a bad file.
#pragma once
#include <algorithm>
#include <compare>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <vector>
#include "byteSource.h"
#include "qxGeo/meshfactory.h"

namespace qxGeo::detail {

// A mesh from tables whose every index the reader has checked against the points.
struct meshTables {
    static mesh3d take(std::vector<point3d>&& points, std::vector<indexedTrianglePatch3d>&& patches) {
        return mesh3d(mesh3d::checked{}, std::move(points), std::move(patches));
    }
};

// A random-access iterator whose elements are made from a position that moves by Step, for a
// table's insert(): each element is constructed once in its place, where resize() would first
// zero-fill it and the fill would cost a second pass over memory.
template <class P, class T, T (*Make)(P), int Step>
struct madeFrom {
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = T;
    P at;

    T operator*() const { return Make(at); }
    T operator[](difference_type k) const { return Make(at + k * Step); }
    madeFrom& operator++() { return *this += 1; }
    madeFrom& operator--() { return *this += -1; }
    madeFrom operator++(int) { madeFrom o = *this; ++*this; return o; }
    madeFrom operator--(int) { madeFrom o = *this; --*this; return o; }
    madeFrom& operator+=(difference_type k) { at += k * Step; return *this; }
    madeFrom& operator-=(difference_type k) { return *this += -k; }
    madeFrom operator+(difference_type k) const { madeFrom o = *this; return o += k; }
    madeFrom operator-(difference_type k) const { madeFrom o = *this; return o += -k; }
    difference_type operator-(const madeFrom& o) const {
        if constexpr (std::is_pointer_v<P>) return (at - o.at) / Step;
        else return (difference_type(at) - difference_type(o.at)) / Step;
    }
    auto operator<=>(const madeFrom&) const = default;
};

// Room for n more elements past a table's end, to be filled in place (by a read) and then
// taken in by takeIn(): the elements are written once, where resize() would write them a first
// time before the read. Nothing may grow the table in between.
template <class T>
T* spareRoom(std::vector<T>& v, size_t n) {
    static_assert(std::is_trivially_copyable_v<T>, "filled as bytes");
    if (v.capacity() - v.size() < n) v.reserve(std::max(v.size() + n, 2 * v.capacity()));
    return v.data() + v.size();
}

// Takes in n elements from p on, at or past the table's end in its spare room. For a trivial
// type the library copies them with memmove, which does nothing when p is the end.
template <class T>
void takeIn(std::vector<T>& v, const T* p, size_t n) {
    v.insert(v.end(), p, p + n);
}

[[noreturn]] void formatError(const qx::string& reason, long long line = 0);

// The first bytes of a file (up to 84) and its size decide the format.
struct fileHead {
    unsigned char bytes[84];
    size_t length;
    uint64_t size;
};
fileHead headOf(const byteSource& src);
bool is3df(const fileHead& h);
// A 3DF file by its magic, unless the bytes are just as much a binary STL (whose free header
// may start with the magic too) and the 3DF chunk table does not fit them.
bool is3dfFile(const byteSource& src, const fileHead& h);
bool isBinaryStl(const fileHead& h);
// The whole head is plain text, the triangle count too: a binary STL would have to count over
// 150 million triangles for that, so a size that does not fit it means a text file.
bool isTextHead(const fileHead& h);
bool startsLikeAsciiStl(const byteSource& src, const fileHead& h);

mesh3d readStlBinary(const byteSource& src, double tolerance, meshfactory::meshReadInfo& info);
mesh3d readStlAscii(const byteSource& src, double tolerance, meshfactory::meshReadInfo& info);
mesh3d read3df(const byteSource& src, double tolerance, meshfactory::meshReadInfo& info);
std::vector<mesh3d> read3dfChunks(const byteSource& src, double tolerance);

} // namespace qxGeo::detail
