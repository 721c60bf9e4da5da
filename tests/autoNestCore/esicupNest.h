// ESICUP strip-packing instances through the kernel, shared by its tests and the nesting
// benchmark: one bin of the strip height (scaled to 100), 0.7 x total item area / height long,
// items largest first with the instance's orientations; and an exact check of the placements.
#pragma once
#include <polyclipping/clipper.hpp>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "autoNestCore.h"

namespace esicup {

struct item {
    std::vector<landPoint> points;  // counter-clockwise
    std::vector<double> orientations;
    double area = 0;
};

struct instance {
    std::string name;
    std::vector<item> items;  // demand expanded, largest first
    double height = 100, length = 0, total = 0;
};

inline double shoelace(const std::vector<landPoint>& p)
{
    double s = 0;
    for (size_t k = 0; k < p.size(); ++k) {
        const landPoint& a = p[k];
        const landPoint& b = p[(k + 1) % p.size()];
        s += a.x * b.y - b.x * a.y;
    }
    return s / 2;
}

// The numbers of the array that follows key at or after from; from moves past it.
inline std::vector<double> numbersAfter(const std::string& text, const char* key, size_t& from)
{
    std::vector<double> out;
    size_t at = text.find(key, from);
    if (at == std::string::npos) { from = std::string::npos; return out; }
    at = text.find('[', at);
    int depth = 0;
    size_t k = at;
    for (; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '[') ++depth;
        else if (c == ']') { if (--depth == 0) break; }
        else if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            char* end = nullptr;
            out.push_back(std::strtod(text.c_str() + k, &end));
            k = static_cast<size_t>(end - text.c_str()) - 1;
        }
    }
    from = k;
    return out;
}

// Reads file (the instance's JSON); false when it cannot be read.
inline bool load(const std::string& file, const std::string& name, instance& out)
{
    std::ifstream in(file);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    const size_t h = text.find("\"strip_height\"");
    if (h == std::string::npos) return false;
    const double scale = 100.0 / std::strtod(text.c_str() + text.find(':', h) + 1, nullptr);
    out = instance();
    out.name = name;
    for (size_t at = text.find("\"demand\""); at != std::string::npos && at < text.size(); at = text.find("\"demand\"", at)) {
        const int demand = std::atoi(text.c_str() + text.find(':', at) + 1);
        item one;
        one.orientations = numbersAfter(text, "\"allowed_orientations\"", at);
        const std::vector<double> xy = numbersAfter(text, "\"data\"", at);
        if (at == std::string::npos) return false;
        for (size_t k = 0; k + 1 < xy.size(); k += 2) one.points.push_back({xy[k] * scale, xy[k + 1] * scale});
        if (one.points.size() > 1 && one.points.front().x == one.points.back().x && one.points.front().y == one.points.back().y)
            one.points.pop_back();
        if (shoelace(one.points) < 0) std::reverse(one.points.begin(), one.points.end());
        one.area = shoelace(one.points);
        if (one.points.size() < 3 || one.orientations.empty()) return false;
        for (int d = 0; d < demand; ++d) out.items.push_back(one);
    }
    std::stable_sort(out.items.begin(), out.items.end(), [](const item& a, const item& b) { return a.area > b.area; });
    for (const item& i : out.items) out.total += i.area;
    out.length = 0.7 * out.total / out.height;
    return !out.items.empty();
}

// a op b under the non-zero rule.
inline ClipperLib::Paths clipped(ClipperLib::ClipType op, const ClipperLib::Paths& a, const ClipperLib::Paths& b)
{
    ClipperLib::Clipper c;
    c.AddPaths(a, ClipperLib::ptSubject, true);
    c.AddPaths(b, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(op, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return out;
}

struct placed {
    size_t item;
    double t[16];
};

inline nestLand landOf(const std::vector<landPoint>& pts, landRing& ring)
{
    ring = {const_cast<landPoint*>(pts.data()), static_cast<int32_t>(pts.size())};
    return nestLand{{&ring, 1}, {nullptr, 0}};
}

// Places the first count items (all when count is 0) as far left, then as low, as they go.
inline std::vector<placed> nest(const instance& in, int threads, size_t count = 0)
{
    nestParameters p;
    std::memset(&p, 0, sizeof p);
    p.nxn_del = 2.5;
    p.nxn_bx1 = in.length;
    p.nxn_by1 = in.height;
    p.nxn_thr = threads;
    p.amo_thr = 1;
    p.amo_cnt = 60;
    p.amo_del = 2;
    p.amo_eps = 0.02;
    p.rot_dwi = 360;  // the orientations are the intervals' left ends
    p.fre_max = 0;    // a part is taken only where it overlaps nothing
    p.err_CoX = -1000;  // far to the left: the nearest place is the leftmost, then the lowest
    p.err_CiX = -1000;
    p.err_CiY = -1000;
    SetParam(&p);
    const std::vector<landPoint> bin = {{0, 0}, {in.length, 0}, {in.length, in.height}, {0, in.height}};
    landRing binRing;
    const nestLand green = landOf(bin, binRing), none{{nullptr, 0}, {nullptr, 0}};
    SetRonde(&none, &green);
    std::vector<placed> out;
    const size_t n = count == 0 ? in.items.size() : std::min(count, in.items.size());
    for (size_t k = 0; k < n; ++k) {
        const item& it = in.items[k];
        landRing r;
        const nestLand land = landOf(it.points, r);
        int32_t mode = 4;
        SetAngIv(it.orientations.data(), it.orientations.data(), static_cast<int32_t>(it.orientations.size()));
        SetRotat(&mode);
        SetLands(&land, &land);
        SetAngle(&it.orientations[0]);
        SetIdent();
        if (Fit_NxN(0) != 0) continue;
        Fit_Amo(0);
        double overlap = 0;
        GetOverl(&overlap);
        if (overlap > 1e-9 * it.area) continue;
        AddLands();
        placed pl{k, {}};
        GetTrafo(pl.t);
        out.push_back(pl);
    }
    SetParam(nullptr);
    return out;
}

inline double placedArea(const instance& in, const std::vector<placed>& ps)
{
    double a = 0;
    for (const placed& p : ps) a += in.items[p.item].area;
    return a;
}

// The largest area by which a placed item leaves the bin or covers another one, by exact
// Clipper operations on the items as placed (0 when the placements are sound).
inline double worstOverlap(const instance& in, const std::vector<placed>& ps)
{
    using namespace ClipperLib;
    constexpr double s = 1e6;
    auto areaOf = [&](const Paths& p) {
        double a = 0;
        for (const Path& q : p) a += Area(q);
        return std::fabs(a) / (s * s);
    };
    std::vector<Paths> shapes;
    for (const placed& p : ps) {
        Path q;
        for (const landPoint& v : in.items[p.item].points)
            q.emplace_back(std::llround((p.t[0] * v.x + p.t[1] * v.y + p.t[3]) * s),
                           std::llround((p.t[4] * v.x + p.t[5] * v.y + p.t[7]) * s));
        shapes.push_back({q});
    }
    const Paths bin = {{{0, 0}, {std::llround(in.length * s), 0}, {std::llround(in.length * s), std::llround(in.height * s)},
                        {0, std::llround(in.height * s)}}};
    double worst = 0;
    for (size_t a = 0; a < shapes.size(); ++a) {
        worst = std::max(worst, areaOf(clipped(ctDifference, shapes[a], bin)));
        for (size_t b = a + 1; b < shapes.size(); ++b) worst = std::max(worst, areaOf(clipped(ctIntersection, shapes[a], shapes[b])));
    }
    return worst;
}

} // namespace esicup
