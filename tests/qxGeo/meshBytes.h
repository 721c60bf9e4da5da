// Builds mesh files in memory for the reader tables.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace meshbytes {

using tri = std::vector<float>; // nine coordinates

// A count of zero or more goes into the count field as given, so a file can claim more or fewer
// triangles than it holds; a negative one writes the true number. Two triangles take 84 + 2 * 50 =
// 184 bytes.
inline std::string binaryStl(const std::vector<tri>& tris, const std::string& header = "test", int64_t count = -1) {
    std::string s(84, '\0');
    // A longer header is cut at 80 bytes so that it cannot run into the count; a shorter one stays
    // padded with zeros.
    std::memcpy(s.data(), header.data(), header.size() < 80 ? header.size() : 80);
    const uint32_t n = count < 0 ? static_cast<uint32_t>(tris.size()) : static_cast<uint32_t>(count);
    std::memcpy(s.data() + 80, &n, 4);
    for (const tri& t : tris) {
        // The normal is fixed at +z whatever the corners are.
        float rec[12] = {0, 0, 1};
        for (int k = 0; k < 9; ++k) rec[3 + k] = t[k];
        s.append(reinterpret_cast<const char*>(rec), 48);
        s.append(2, '\0');
    }
    return s;
}

inline std::string asciiFacet(const tri& t, const char* nl = "\n") {
    std::string s = std::string(" facet normal 0 0 1") + nl + "  outer loop" + nl;
    for (int v = 0; v < 3; ++v) {
        s += "   vertex";
        for (int k = 0; k < 3; ++k) {
            char num[32];
            // 17 significant digits bring each float back exactly when the text is parsed.
            std::snprintf(num, sizeof num, " %.17g", static_cast<double>(t[3 * v + k]));
            s += num;
        }
        s += nl;
    }
    return s + "  endloop" + nl + " endfacet" + nl;
}

inline std::string asciiStl(const std::vector<tri>& tris, const char* nl = "\n") {
    std::string s = std::string("solid test") + nl;
    for (const tri& t : tris) s += asciiFacet(t, nl);
    return s + "endsolid test" + nl;
}

struct chunk {
    std::vector<double> points; // x y z ...
    std::vector<uint32_t> indices;
};

// Indices count from 0 within their own chunk. Both lists need a length divisible by 3: the counts
// round down, but every value is written. One triangle over three points gives 4 + 8 + 72 + 12 =
// 96 bytes.
inline std::string file3df(const std::vector<chunk>& chunks) {
    std::string s = "3DF1";
    for (const chunk& c : chunks) {
        const uint32_t counts[2] = {static_cast<uint32_t>(c.points.size() / 3), static_cast<uint32_t>(c.indices.size() / 3)};
        s.append(reinterpret_cast<const char*>(counts), 8);
        s.append(reinterpret_cast<const char*>(c.points.data()), c.points.size() * 8);
        s.append(reinterpret_cast<const char*>(c.indices.data()), c.indices.size() * 4);
    }
    return s;
}

// Two triangles of the unit square in z = 0, sharing the diagonal.
inline std::vector<tri> square() {
    return {{0, 0, 0, 1, 0, 0, 1, 1, 0}, {0, 0, 0, 1, 1, 0, 0, 1, 0}};
}

} // namespace meshbytes
