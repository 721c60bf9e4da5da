// The small geometry libraries on random inputs: clp_msh, clipMsh2d, Pnt and
// fit_Con, picked by the first byte. Coordinates are small numbers with now
// and then a NaN, an infinity or a huge value; counts, indices, option
// strings and parameters come from the bytes. Anything but a status in
// bounded time is a finding. Grids stay well below the library's bound of 10^7 nodes,
// which is bounded but slow under the fuzzer's instrumentation.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "qxClipXYRegionFromMesh/clipMsh.h"
#include "qxClipping3dMesh/clpMsh.h"
#include "qxMillMacroAbutment/pnt.h"
#include "qxOptimizeMillingDirection/fitCon.h"

namespace {

class bytes
{
public:
    bytes(const uint8_t* d, size_t n) : d_(d), n_(n) {}
    uint8_t next() { return at_ < n_ ? d_[at_++] : 0; }
    // Mostly a small coordinate; byte values 250-255 stand for the awkward ones.
    double coord()
    {
        static const double odd[6] = {std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY, 1e300, -1e-300,
                                      0.0};
        const uint8_t b = next();
        return b >= 250 ? odd[b - 250] : (int(b) - 125) / 8.0 + next() / 2048.0;
    }
    template <size_t N>
    double pick(const double (&v)[N]) { return v[next() % N]; }
    std::string text()
    {
        static const char letters[] = "iorat0123456lu-?x";
        std::string s(next() % 6, 'i');
        for (char& c : s)
            c = letters[next() % (sizeof letters - 1)];
        return s;
    }

private:
    const uint8_t* d_;
    size_t n_, at_ = 0;
};

struct meshData
{
    std::vector<T3DVECF> v;
    std::vector<uint32_t> t;
    T3DMESH view() { return {v.data(), uint32_t(v.size()), t.data(), uint32_t(t.size() / 3)}; }
};

meshData mesh(bytes& in)
{
    meshData m;
    const int nv = in.next() % 24, nt = in.next() % 32;
    for (int k = 0; k < nv; ++k)
        m.v.push_back({in.coord(), in.coord(), in.coord()});
    // Indices mostly in range, now and then one beyond.
    for (int k = 0; k < 3 * nt; ++k)
        m.t.push_back(in.next() % uint32_t(nv + 1 + (k % 7 == 0)));
    return m;
}

std::vector<T2DVECF> ring(bytes& in)
{
    std::vector<T2DVECF> r(in.next() % 16);
    for (T2DVECF& p : r)
        p = {in.coord(), in.coord()};
    return r;
}

void clip(bytes& in)
{
    meshData m = mesh(in);
    std::vector<std::vector<T3DVECF>> rings(in.next() % 4);
    std::vector<T3DPOLY> items;
    for (auto& r : rings) {
        for (const T2DVECF& p : ring(in))
            r.push_back({p.x, p.y, 0});
        items.push_back({r.data(), uint32_t(r.size())});
    }
    const T3DMESH view = m.view();
    const T3DPOLYSET set{items.data(), uint32_t(items.size())};
    const std::string classes = in.text(), choice = in.text();
    TIDXSET res{};
    clp_msh(&view, &set, classes.c_str(), choice.c_str(), &res);
    clr_set(&res);
}

void mask(bytes& in)
{
    meshData m = mesh(in);
    std::vector<T2DVECF> r = ring(in);
    const T3DMESH view = m.view();
    const T2DPOLY region{r.data(), uint32_t(r.size())};
    const double cell = in.pick({0.0, -1.0, NAN, 0.01, 0.1, 0.5, 2.0, 1e-9});
    const double height = in.coord();
    const std::string rf = in.text(), hf = in.text();
    uint8_t* out = nullptr;
    clipMsh2d(&view, &region, &cell, rf.c_str(), &height, hf.c_str(), &out);
    clrMem(&out);
}

void point(bytes& in)
{
    std::vector<T2DVECF> r = ring(in);
    const T2DPOLY contour{r.data(), uint32_t(r.size())};
    const double threshold = in.pick({0.0, 1.0, 5.0, 45.0, -1.0, NAN, INFINITY});
    const double step = in.pick({0.0, -1.0, 0.5, 0.05, 1e-9, NAN, 3.0});
    T2DVECF p;
    Pnt(&contour, &threshold, &step, &p);
}

void direction(bytes& in)
{
    std::vector<T3DVECF> normals(in.next() % 32);
    for (T3DVECF& n : normals) {
        n = {in.coord(), in.coord(), in.coord()};
        const double l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (l > 0 && in.next() % 4)
            n = {n.x / l, n.y / l, n.z / l};
    }
    const double step = in.pick({5.0, 0.0, -1.0, NAN, 0.5, 30.0});
    const double eps = in.pick({1e-7, 0.0, NAN, 1e-3, 1.0});
    const int32_t max = int32_t(in.pick({500.0, 0.0, -1.0, 20.0}));
    const double box[4] = {in.pick({0.0, 5.0, -10.0, NAN, 1e20}), in.pick({0.0, 90.0, -1.0, NAN}),
                           in.pick({40.0, 0.0, 180.0, 1e4, INFINITY}), in.pick({360.0, 0.0, 720.0, NAN})};
    const double dx = in.pick({5.0, 0.0, 1.0, -5.0, 1e-9, NAN}), dy = in.pick({10.0, 0.0, 3.0, -1.0, 1e-9});
    amo_Dxy(&step);
    amo_Eps(&eps);
    amo_Max(&max);
    nxn_Box(&box);
    nxn_Dxx(&dx);
    nxn_Dyy(&dy);
    TDirReq req;
    TDirRes res;
    ini_Req(&req);
    ini_Res(&res);
    if (!normals.empty() || in.next() % 2)
        req.normals = normals.data();
    req.count = uint32_t(normals.size());
    fit_Con(&req, &res);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return -1;
    bytes in(data + 1, size - 1);
    void (*const runs[4])(bytes&) = {clip, mask, point, direction};
    runs[data[0] % 4](in);
    return 0;
}
