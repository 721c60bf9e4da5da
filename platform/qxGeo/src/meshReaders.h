// The format readers behind meshfactory: each throws meshFormatError for a bad file.
#pragma once
#include <cstddef>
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

[[noreturn]] void formatError(const qx::string& reason, long long line = 0);

// The first bytes of a file (up to 84) and its size decide the format.
struct fileHead {
    unsigned char bytes[84];
    size_t length;
    uint64_t size;
};
fileHead headOf(const byteSource& src);
bool is3df(const fileHead& h);
bool isBinaryStl(const fileHead& h);
bool startsLikeAsciiStl(const fileHead& h);

mesh3d readStlBinary(const byteSource& src, double tolerance, meshfactory::meshReadInfo& info);
mesh3d readStlAscii(const byteSource& src, double tolerance, meshfactory::meshReadInfo& info);
mesh3d read3df(const byteSource& src, double tolerance, meshfactory::meshReadInfo& info);
std::vector<mesh3d> read3dfChunks(const byteSource& src, double tolerance);

} // namespace qxGeo::detail
