// Small random meshes, roi lists, contours and parameters through both
// computations of the undercut decomposition: a status, never a crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qxUndercutDecomposition/ucApi.h"

namespace {

// Hands out the input front to back. Once it runs dry, byte() keeps returning 0, so a short or
// empty input still builds a complete request. small(0) returns 0 without using a byte.
struct Bytes
{
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n ? (--n, *p++) : 0; }
    uint32_t small(uint32_t mod) { return mod ? byte() % mod : 0; }
    // Mostly small grid coordinates; now and then any double (NaN, inf).
    double coord()
    {
        // Values below 250 land on a half-unit grid from -5 to 5, which makes coincident points
        // and flat triangles common. For example, k = 31 gives 31 % 21 = 10, hence 0, while k = 0,
        // as on exhausted input, gives -5.
        const uint8_t k = byte();
        if (k < 250)
            return double(int(k % 21) - 10) * 0.5;
        double d = 0;
        for (size_t i = 0; i < sizeof d; ++i)
            reinterpret_cast<uint8_t*>(&d)[i] = byte();
        return d;
    }
};

const char* const kDfi[] = {"adt", "bfc", "", "x"};
const char* const kGap[] = {"thr", "chk", "adt", "ivl", "abc"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in{data, size};
    const uint8_t quiet = 0;
    div_b_rti(&quiet);
    opt_b_rti(&quiet);
    div_M_dfi(kDfi[in.small(4)]);
    div_M_gap(kGap[in.small(5)]);
    opt_M_gap(kGap[in.small(5)]);
    const uint32_t threads = in.small(10);
    div_n_thr(&threads);
    opt_n_thr(&threads);
    // Shifted down by one so that -1 is tried too: mode runs from -1 to 4, refresh from -1 to 3.
    const int32_t mode = int32_t(in.small(6)) - 1, refresh = int32_t(in.small(5)) - 1;
    opt_T_bfs(&mode);
    opt_n_rfr(&refresh);
    const double width = in.coord() * 10, share = in.coord() * 10;
    opt_f_wid(&width);
    div_f_prz(&share);

    std::vector<T3DVECF> v(1 + in.small(40));
    for (auto& p : v)
        p = {in.coord(), in.coord(), in.coord()};
    std::vector<uint32_t> t(3 * (1 + in.small(60)));
    for (auto& i : t)
        i = in.small(uint32_t(v.size()) + 2);  // now and then beyond the vertices
    std::vector<uint32_t> roi(in.small(30));
    // The largest value drawn equals the triangle count, one past the last triangle. Repeated
    // entries can occur.
    for (auto& r : roi)
        r = in.small(uint32_t(t.size() / 3) + 1);
    std::vector<std::vector<T2DVECF>> rings(2);
    for (auto& ring : rings) {
        ring.resize(in.small(8));
        for (auto& p : ring)
            p = {in.coord() * 3, in.coord() * 3};
    }
    // The polygons point into the rings' storage, so the rings must not be resized from here on.
    std::vector<T2DPOLY> polys;
    for (auto& ring : rings)
        polys.push_back(T2DPOLY{ring.data(), uint32_t(ring.size())});

    TUcReq req;
    ini_Req(&req);
    // The request is given bare pointers into v, t, roi and polys, so these vectors must stay
    // alive and unchanged until both computations have returned.
    req.mesh = T3DMESH{v.data(), uint32_t(v.size()), t.data(), uint32_t(t.size() / 3)};
    req.roi = TIDXLIST{roi.data(), uint32_t(roi.size()), uint32_t(roi.size())};
    req.blank = T2DPOLYLIST{&polys[0], 1};
    req.fixture = T2DPOLYLIST{&polys[1], 1};
    req.a_ph2 = in.coord() * 40;
    req.b_ph2 = in.coord() * 40;
    TUcRes res;
    ini_Res(&res);
    get_div(&req, &res);
    clr_Res(&res);
    // Runs on the same request, with the result cleared first so that it can be filled again.
    get_opt(&req, &res);
    clr_Res(&res);
    return 0;
}
