// qxOptimizeMillingDirection: the fit on known normal sets, the setters, the
// codes, a brute-force grid on a real preparation's normals, and the library
// beside the undercut decomposition in one process.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cfloat>
#include <cstring>
#include <cmath>
#include <random>
#include <vector>

#include "../geokernel/meshes.h"
#include "../geokernel/stl_fixture.h"
#include "library.h"
#include "qxOptimizeMillingDirection/fitCon.h"
#include "realdata.h"

namespace {

constexpr double kDeg = M_PI / 180;

T3DVECF fromAngles(double theta, double phi)
{
    return {std::cos(phi * kDeg) * std::sin(theta * kDeg), std::sin(phi * kDeg) * std::sin(theta * kDeg),
            std::cos(theta * kDeg)};
}

TDirRes fit(std::vector<T3DVECF> normals, int32_t* status = nullptr)
{
    TDirReq req;
    TDirRes res;
    ini_Req(&req);
    ini_Res(&res);
    req.normals = normals.data();
    req.count = uint32_t(normals.size());
    const int32_t s = fit_Con(&req, &res);
    if (status)
        *status = s;
    else
        EXPECT_EQ(s, 0);
    return res;
}

// The defaults again after a test changed them.
struct defaults : ::testing::Test
{
    void TearDown() override
    {
        const double step = 5, eps = 1e-7, dxx = 5, dyy = 10, box[4] = {0, 0, 40, 360};
        const int32_t max = 500;
        amo_Dxy(&step);
        amo_Eps(&eps);
        amo_Max(&max);
        nxn_Box(&box);
        nxn_Dxx(&dxx);
        nxn_Dyy(&dyy);
    }
};

using MillDirection = defaults;

// The cone spread of direction v over the normals.
double spread(const std::vector<T3DVECF>& n, const T3DVECF& v)
{
    double worst = 0;
    for (const T3DVECF& m : n) {
        const double d = v.x * m.x + v.y * m.y + v.z * m.z;
        worst = std::fmax(worst, std::sqrt(std::fmax(0, 1 - d * d)));
    }
    return worst;
}

}  // namespace

TEST_F(MillDirection, StraightUpIsTheIdentity)
{
    const TDirRes r = fit(std::vector<T3DVECF>(5, {0, 0, 1}));
    EXPECT_EQ(r.startValue, 0);
    EXPECT_EQ(r.value, 0);
    EXPECT_NEAR(r.direction.z, 1, 1e-12);
    EXPECT_NEAR(r.tilt, 0, 1e-6);
    EXPECT_NEAR(r.axis.x, 0, 1e-6);
    EXPECT_NEAR(r.axis.y, 0, 1e-6);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(r.rotation[k], identity[k], 1e-9) << k;
    EXPECT_EQ(r.startDirection.z, 1);
}

TEST_F(MillDirection, ConeAboutATiltedAxis)
{
    // Normals on a 20 degree cone about theta 10, phi 90.
    const T3DVECF axis = fromAngles(10, 90);
    T3DVECF u{1, 0, 0}, w{axis.y * u.z - axis.z * u.y, axis.z * u.x - axis.x * u.z, axis.x * u.y - axis.y * u.x};
    std::vector<T3DVECF> normals;
    for (int k = 0; k < 36; ++k) {
        const double a = 2 * M_PI * k / 36, c = std::cos(20 * kDeg), s = std::sin(20 * kDeg);
        normals.push_back({c * axis.x + s * (std::cos(a) * u.x + std::sin(a) * w.x),
                           c * axis.y + s * (std::cos(a) * u.y + std::sin(a) * w.y),
                           c * axis.z + s * (std::cos(a) * u.z + std::sin(a) * w.z)});
    }
    const TDirRes r = fit(normals);
    // The grid starts on the axis and the simplex stays within its tolerance of it.
    EXPECT_NEAR(r.halfAngle, 20, 1e-6);
    EXPECT_NEAR(r.theta, 10, 1e-6);
    EXPECT_NEAR(r.phi, 90, 1e-6);
    EXPECT_NEAR(r.tilt, r.theta, 1e-9);
    // The rotation turns the direction onto z.
    const double* m = r.rotation;
    const T3DVECF d = r.direction;
    EXPECT_NEAR(m[0] * d.x + m[1] * d.y + m[2] * d.z, 0, 1e-9);
    EXPECT_NEAR(m[3] * d.x + m[4] * d.y + m[5] * d.z, 0, 1e-9);
    EXPECT_NEAR(m[6] * d.x + m[7] * d.y + m[8] * d.z, 1, 1e-9);

    // A normal and its opposite count alike.
    std::vector<T3DVECF> both = normals;
    for (const T3DVECF& n : normals)
        both.push_back({-n.x, -n.y, -n.z});
    const TDirRes r2 = fit(both);
    EXPECT_EQ(r2.value, r.value);
    EXPECT_EQ(r2.theta, r.theta);
    EXPECT_EQ(r2.phi, r.phi);
}

TEST_F(MillDirection, SettersAndCodes)
{
    const std::vector<T3DVECF> up(3, {0, 0, 1});
    // A box without (0, 0): the start value is the largest double, its angle not a number.
    const double box[4] = {5, 0, 40, 360};
    nxn_Box(&box);
    TDirRes r = fit(up);
    EXPECT_EQ(r.startValue, DBL_MAX);
    EXPECT_TRUE(std::isnan(r.startAngle));
    TearDown();

    // No iteration: the best start vertex; the grid's best is (0, 0), so (0 - r, 0 - r) and
    // (0 + r, 0 - r) lie outside the box and (0, step) wins.
    const int32_t zero = 0;
    amo_Max(&zero);
    r = fit(up);
    EXPECT_EQ(r.theta, 0);
    EXPECT_EQ(r.phi, 5);
    TearDown();

    int32_t status = 0;
    TDirReq req;
    TDirRes res;
    ini_Req(&req);
    ini_Res(&res);
    res.value = 42;
    EXPECT_EQ(fit_Con(&req, &res), -1);
    T3DVECF n{0, 0, 1};
    req.normals = &n;
    EXPECT_EQ(fit_Con(&req, &res), -2);
    EXPECT_EQ(res.value, 42);

    const double nan = std::nan(""), inf = INFINITY, bad[] = {0.0, -1.0, nan};
    const struct { int (*set)(const double*); } steps[] = {{amo_Dxy}, {amo_Eps}, {nxn_Dxx}, {nxn_Dyy}};
    for (const auto& s : steps)
        for (double v : bad) {
            s.set(&v);
            fit(up, &status);
            EXPECT_EQ(status, -3) << v;
            TearDown();
        }
    const double boxes[][4] = {{40, 0, 0, 360}, {0, 360, 40, 0}, {nan, 0, 40, 360}, {0, 0, inf, 360},
                               {0, 0, 1e6, 1e6}, {1e20, 0, 1e20, 360}};
    for (const auto& b : boxes) {
        nxn_Box(&b);
        fit(up, &status);
        EXPECT_EQ(status, -3) << b[0] << " " << b[1] << " " << b[2] << " " << b[3];
    }
    TearDown();
    // A step of exactly half the spacing of the box's values: the odd ends move on it, but from
    // the even value between them the sum ties and rounds back, and the grid stood still.
    const double odd[4] = {1 + 0x1p-52, 0, 1 + 0x1p-50 - 0x1p-52, 360}, half = 0x1p-53;
    nxn_Box(&odd);
    nxn_Dxx(&half);
    fit(up, &status);
    EXPECT_EQ(status, -3);
    TearDown();
    const int32_t negative = -1;
    amo_Max(&negative);
    fit(up, &status);
    EXPECT_EQ(status, -3);
}

// The fitted half angle against a brute-force 0.05 degree grid (coarse search, then a fine
// window) on the normals of a real preparation.
TEST_F(MillDirection, RealPreparationAgainstBruteForce)
{
    REALDATA_OR_SKIP("stl");
    T3DMESH mesh{};
    ASSERT_TRUE(stlfx::readStl(realdata::dir("stl") + "/1723719pna.stl", mesh));
    std::vector<T3DVECF> normals;
    // Every fifth triangle facing up keeps the brute force short.
    for (uint32_t t = 0; t < mesh.triangleCount; t += 5) {
        const T3DVECF& a = mesh.vertices[mesh.triangles[3 * t]];
        const T3DVECF& b = mesh.vertices[mesh.triangles[3 * t + 1]];
        const T3DVECF& c = mesh.vertices[mesh.triangles[3 * t + 2]];
        T3DVECF n{(b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y),
                  (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z),
                  (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)};
        const double l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (l > 0 && n.z / l > 0.7)
            normals.push_back({n.x / l, n.y / l, n.z / l});
    }
    releaseMesh(mesh);
    ASSERT_GT(normals.size(), 100u);
    const TDirRes r = fit(normals);

    double best = DBL_MAX, bt = 0, bp = 0;
    for (double t = 0; t <= 40; t += 0.5)
        for (double p = 0; p <= 360; p += 0.5) {
            const double s = spread(normals, fromAngles(t, p));
            if (s < best)
                best = s, bt = t, bp = p;
        }
    for (double t = std::fmax(0, bt - 1); t <= std::fmin(40, bt + 1); t += 0.05)
        for (double p = bp - 1; p <= bp + 1; p += 0.05)
            best = std::fmin(best, spread(normals, fromAngles(t, p)));
    EXPECT_NEAR(r.halfAngle, std::asin(best) / kDeg, 0.05);
}

TEST(MillDirectionBesideUndercut, EachClearsItsOwnRecord)
{
    calvora::flatLibrary undercut(UNDERCUT_LIB), direction(MILLDIRECTION_LIB);
    // The undercut request is 116 bytes: a10.0 and 170.0 at 96 and 104, -1 at 112.
    unsigned char ucReq[116];
    std::memset(ucReq, 0x55, sizeof ucReq);
    ASSERT_EQ(undercut.function<int (*)(void*)>("ini_Req")(ucReq), 0);
    double a, b;
    int32_t reserved;
    std::memcpy(&a, ucReq + 96, 8);
    std::memcpy(&b, ucReq + 104, 8);
    std::memcpy(&reserved, ucReq + 112, 4);
    EXPECT_EQ(a, 10.0);
    EXPECT_EQ(b, 170.0);
    EXPECT_EQ(reserved, -1);

    TDirReq req;
    std::memset(&req, 0x55, sizeof req);
    ASSERT_EQ(direction.function<decltype(&ini_Req)>("ini_Req")(&req), 0);
    EXPECT_EQ(req.normals, nullptr);
    EXPECT_EQ(req.count, 0u);
    TDirRes res;
    std::memset(&res, 0x55, sizeof res);
    ASSERT_EQ(direction.function<decltype(&ini_Res)>("ini_Res")(&res), 0);
    EXPECT_EQ(res.rotation[8], 0.0);
}

// A library closed by the host and opened again starts from the defaults of its parameter
// records, as a fresh load does: its kernel's kept blocks must not hold it in memory.
TEST(UndercutLoadedAgain, StartsFromTheDefaults)
{
    // A ramp facing down 3 to 7 from the blank's border (the request and result by the byte
    // offsets of the interface).
    gkb::MeshBuf mesh = gkb::heightField(5, 5, [](double, double y) { return -y; });
    for (size_t k = 0; k < mesh.t.size(); k += 3)
        std::swap(mesh.t[k + 1], mesh.t[k + 2]);
    std::vector<uint32_t> roi(mesh.t.size() / 3);
    for (uint32_t t = 0; t < roi.size(); ++t)
        roi[t] = t;
    std::vector<T2DVECF> blankRing{{-10, -3}, {14, -3}, {14, 20}, {-10, 20}};
    std::vector<T2DVECF> fixtureRing{{20, -2}, {22, -2}, {22, 1}, {20, 1}};
    T2DPOLY blank{blankRing.data(), uint32_t(blankRing.size())};
    T2DPOLY fixture{fixtureRing.data(), uint32_t(fixtureRing.size())};
    auto singularCount = [&](const calvora::flatLibrary& lib) {
        alignas(8) unsigned char req[116], res[1024];
        lib.function<int (*)(void*)>("ini_Req")(req);
        lib.function<int (*)(void*)>("ini_Res")(res);
        const T3DMESH m = mesh.view();
        const TIDXLIST r{roi.data(), uint32_t(roi.size()), uint32_t(roi.size())};
        const T2DPOLYLIST b{&blank, 1}, f{&fixture, 1};
        std::memcpy(req, &m, sizeof m);
        std::memcpy(req + 24, &r, sizeof r);
        std::memcpy(req + 56, &b, sizeof b);
        std::memcpy(req + 68, &f, sizeof f);
        testing::internal::CaptureStdout();  // the stage report
        const int status = lib.function<int (*)(void*, void*)>("get_div")(req, res);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0);
        uint32_t count = 0;
        std::memcpy(&count, res + 24, sizeof count);  // the singular list's count
        lib.function<int (*)(void*)>("clr_Res")(res);
        return count;
    };
    uint32_t byDefault = 0;
    {
        calvora::flatLibrary lib(UNDERCUT_LIB);
        byDefault = singularCount(lib);
        const double near = 1.0;
        lib.function<int (*)(const double*)>("div_f_eps")(&near);
        ASSERT_NE(singularCount(lib), byDefault) << "the setting must show in the result";
    }
    EXPECT_EQ(dlopen(UNDERCUT_LIB, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded after the host closed it";
    calvora::flatLibrary again(UNDERCUT_LIB);
    EXPECT_EQ(singularCount(again), byDefault);
}
