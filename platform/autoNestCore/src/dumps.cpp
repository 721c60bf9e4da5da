// Debug dumps: the fixed set as STL walls and the placement as text.
#include <charconv>
#include <cstdio>
#include "request.h"

namespace {

// Appends v with six decimals, so 2.5 becomes 2.500000. to_chars ignores the locale, so the
// decimal mark is a point on every machine.
void appendFixed(std::string& s, double v)
{
    // The largest double takes 309 digits before the point; with sign, point and six decimals that
    // is 317 characters, so the conversion cannot run out of room.
    char b[400];
    auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 6);
    s.append(b, r.ptr);
}

void vertex(std::string& s, double x, double y, double z)
{
    s += "      vertex ";
    appendFixed(s, x);
    s += ' ';
    appendFixed(s, y);
    s += ' ';
    appendFixed(s, z);
    s += '\n';
}

void facet(std::string& s, const double (&a)[3], const double (&b)[3], const double (&c)[3])
{
    // The normal is left zero, so only the order of the vertices tells the facet's side.
    s += "  facet normal 0 0 0\n    outer loop\n";
    vertex(s, a[0], a[1], a[2]);
    vertex(s, b[0], b[1], b[2]);
    vertex(s, c[0], c[1], c[2]);
    s += "    endloop\n  endfacet\n";
}

// Each contour extruded from z 0 to 1: two triangles per edge.
std::string wallsOf(const std::vector<anc::fixedItem>& items, const char* name)
{
    std::string s = std::string("solid ") + name + "\n";
    for (const anc::fixedItem& r : items)
        for (const ClipperLib::Path& p : r->shape.paths)
            for (size_t k = 0; k < p.size(); ++k) {
                const ClipperLib::IntPoint& u = p[k];
                // The last point pairs with the first, closing the contour: four points give four
                // walls, eight facets.
                const ClipperLib::IntPoint& v = p[(k + 1) % p.size()];
                const double ax = u.X / anc::kScale, ay = u.Y / anc::kScale, bx = v.X / anc::kScale, by = v.Y / anc::kScale;
                facet(s, {ax, ay, 0}, {bx, by, 0}, {bx, by, 1});
                // Shares the diagonal from a at z 0 to b at z 1 with the first triangle and turns
                // the same way.
                facet(s, {ax, ay, 0}, {bx, by, 1}, {ax, ay, 1});
            }
    s += std::string("endsolid ") + name + "\n";
    return s;
}

bool writeFile(const char* path, const std::string& text)
{
    std::FILE* f = std::fopen(path, "w");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first so that the file is closed even after a short write; it also reports a
    // failed flush.
    return std::fclose(f) == 0 && ok;
}

} // namespace

extern "C" {

int32_t SavRonde(const char* redPath, const char* greenPath)
{
    return anc::withRequest([&](anc::request& r) {
        anc::journal(std::string("SavRonde(") + (redPath ? redPath : "null") + ";" + (greenPath ? greenPath : "null") + ")");
        if (!r.params || !redPath || !greenPath) return -1;
        // Both files are tried before either result counts. Only shapes are read, so regions not
        // yet indexed are written too.
        const bool a = writeFile(redPath, wallsOf(r.fixedReds, "red"));
        const bool b = writeFile(greenPath, wallsOf(r.fixedGreens, "green"));
        return a && b ? 0 : 1;
    });
}

int32_t SavTrafo(const char* path)
{
    return anc::withRequest([&](anc::request& r) {
        anc::journal(std::string("SavTrafo(") + (path ? path : "null") + ")");
        if (!r.params || !path) return -1;
        const anc::motion m = anc::motion::of(r.place, r.px, r.py);
        // Row by row, with the shift in the fourth column: c = 0, s = 1 maps (x, y) to (ox - y, oy
        // + x), and z stays.
        const double t[16] = {m.c, -m.s, 0, m.ox, m.s, m.c, 0, m.oy, 0, 0, 1, 0, 0, 0, 0, 1};
        std::string s;
        for (int row = 0; row < 4; ++row) {
            for (int c = 0; c < 4; ++c) {
                if (c) s += ' ';
                appendFixed(s, t[4 * row + c]);
            }
            s += '\n';
        }
        return writeFile(path, s) ? 0 : 1;
    });
}

} // extern "C"
