// The format readers behind meshfactory: each throws meshFormatError for a bad file.
#pragma once
#include <cstddef>
#include <vector>
#include "qxGeo/meshfactory.h"

namespace qxGeo::detail {

struct bytes {
    const unsigned char* data;
    size_t size;
};

[[noreturn]] void formatError(const qx::string& reason, long long line = 0);

bool is3df(bytes b);
bool isBinaryStl(bytes b);
bool startsLikeAsciiStl(bytes b);

mesh3d readStlBinary(bytes b, double tolerance, meshfactory::meshReadInfo& info);
mesh3d readStlAscii(bytes b, double tolerance, meshfactory::meshReadInfo& info);
mesh3d read3df(bytes b, double tolerance, meshfactory::meshReadInfo& info);
std::vector<mesh3d> read3dfChunks(bytes b, double tolerance);

} // namespace qxGeo::detail
