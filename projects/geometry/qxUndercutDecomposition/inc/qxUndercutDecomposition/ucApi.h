// Flat C interface of the undercut decomposition: the request and result
// records (byte layout fixed, packed to 4) and every export.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flatRecords/flatRecords.h"
#include "flatRecords/statusText.h"

#define UC_API extern "C" __attribute__((visibility("default")))

#pragma pack(push, 4)

struct TUcReq
{
    T3DMESH mesh;
    TIDXLIST roi;            // undercut triangles (indices into mesh's triangles)
    void* reserved40[2];
    T2DPOLYLIST blank;       // border contours of the blank, XY plane
    T2DPOLYLIST fixture;     // border contours of the fixture, XY plane
    uint64_t reserved80;
    uint64_t reserved88;
    double a_ph2;            // milling section start, degrees
    double b_ph2;            // milling section end, degrees
    int32_t reserved112;
};

struct TUcRes
{
    void* reserved0;
    uint64_t reserved8;
    TIDXLIST singular;
    TIDXLIST regular;
    TIDXLISTS singularLands;
    TIDXLISTS regularLands;
    // Direction result of get_opt.
    uint8_t coverOk;
    uint8_t pad81[7];
    double coverRatio;
    double coverPercent;
    double rangePercent;
    double rangeFrom;
    double rangeTo;
    T3DVECF outerPoint;
    T3DVECF inwardDir;
    T3DVECF axisStart;
    T3DVECF axisEnd;
    double axisFrame[12];    // u, w, n, origin
    double axisMatrix[16];   // row by row
    TSECTOR commonSection;
    TIDXLIST covered;
    void* reserved560;
    uint32_t reserved568;
};

#pragma pack(pop)

static_assert(sizeof(TUcReq) == 116);
static_assert(offsetof(TUcReq, mesh) == 0 && offsetof(TUcReq, roi) == 24 &&
              offsetof(TUcReq, reserved40) == 40 && offsetof(TUcReq, blank) == 56 &&
              offsetof(TUcReq, fixture) == 68 && offsetof(TUcReq, reserved80) == 80 &&
              offsetof(TUcReq, reserved88) == 88 && offsetof(TUcReq, a_ph2) == 96 &&
              offsetof(TUcReq, b_ph2) == 104 && offsetof(TUcReq, reserved112) == 112);
static_assert(sizeof(TUcRes) == 572);
static_assert(offsetof(TUcRes, reserved0) == 0 && offsetof(TUcRes, singular) == 16 &&
              offsetof(TUcRes, regular) == 32 && offsetof(TUcRes, singularLands) == 48 &&
              offsetof(TUcRes, regularLands) == 64 && offsetof(TUcRes, coverOk) == 80 &&
              offsetof(TUcRes, coverRatio) == 88 && offsetof(TUcRes, coverPercent) == 96 &&
              offsetof(TUcRes, rangePercent) == 104 && offsetof(TUcRes, rangeFrom) == 112 &&
              offsetof(TUcRes, rangeTo) == 120 && offsetof(TUcRes, outerPoint) == 128 &&
              offsetof(TUcRes, inwardDir) == 152 && offsetof(TUcRes, axisStart) == 176 &&
              offsetof(TUcRes, axisEnd) == 200 && offsetof(TUcRes, axisFrame) == 224 &&
              offsetof(TUcRes, axisMatrix) == 320 && offsetof(TUcRes, commonSection) == 448 &&
              offsetof(TUcRes, covered) == 544 && offsetof(TUcRes, reserved560) == 560 &&
              offsetof(TUcRes, reserved568) == 568);

// Any exception other than a stage code (out of memory included) ends a call with this.
constexpr int kUcFailure = -300;

UC_API int ini_Req(TUcReq* req);
UC_API int ini_Res(TUcRes* res);
UC_API int clr_Res(TUcRes* res);
UC_API int get_div(TUcReq* req, TUcRes* res);
UC_API int get_opt(TUcReq* req, TUcRes* res);

// What a failing get_div or get_opt code says: each step of the two computations answers with
// codes of its own range.
namespace ucStatus {

enum class stage { division, optimisation };

inline constexpr flatStatus::namedRange kDivision[] = {
    {-14, -24, "load: mesh, roi, blank or fixture missing or empty"},
    {-25, -25, "load: a roi index is not below the triangle count"},
    {-30, -37, "load: an angle parameter out of range"},
    {-38, -47, "conv: blank and fixture polylines to graphs (no contour of 3 points, or a point not finite)"},
    {-48, -50, "build: trees (blank, fixture, mesh: a vertex index beyond the vertices, or a corner not finite or too large)"},
    {-52, -54, "calc: triangle adjacency"},
    {-65, -76, "calc: distance field"},
    {-77, -77, "calc: distance field method (M_dfi) names no method"},
    {-81, -81, "calc: nearest points on the blank border"},
    {-85, -85, "remove: triangles far from the blank border"},
    {-104, -104, "milling sections"},
    {-105, -128, "remove: free milling-section gap"},
    {-136, -137, "divide: singular and regular sets"},
    {-168, -209, "merging: lands"},
    {-210, -213, "save: result lists"},
    {kUcFailure, kUcFailure, "out of memory or an unexpected failure"},
};

inline constexpr flatStatus::namedRange kOptimisation[] = {
    {-9, -15, "load: mesh or roi missing or empty"},
    {-21, -21, "load: roi bits"},
    {-22, -22, "load: a roi index is not below the triangle count"},
    {-23, -30, "load: an angle parameter out of range"},
    {-32, -32, "calc(adt): mesh tree (a vertex index beyond the vertices, or a corner not finite or too large)"},
    {-33, -35, "calc(t2t): triangle adjacency"},
    {-41, -52, "calc(gap): free milling-section gap"},
    {-67, -67, "calc(cri): seed records"},
    {-68, -68, "calc(cri): no roi triangle has a free gap of non-zero width"},
    {-69, -70, "calc(cri): bit vectors"},
    {-78, -90, "land(bfs): the seed's free gap is narrower than f_wid"},
    {kUcFailure, kUcFailure, "out of memory or an unexpected failure"},
};

// The step a negative code of get_div or get_opt comes from; "unknown code" for a number it never
// returns.
constexpr const char* statusText(stage s, int32_t code) {
    return s == stage::division ? flatStatus::textOf(kDivision, code) : flatStatus::textOf(kOptimisation, code);
}

} // namespace ucStatus

// Setters of the process-wide parameter records.
#define UC_DIV_DOUBLES(X) X(a_th2) X(b_th2) X(a_ph2) X(b_ph2) X(f_eps) X(f_prz) X(f_tol) \
    X(f_srf) X(f_len) X(f_rad) X(f_res)
#define UC_DIV_BYTES(X) X(b_prc) X(b_out) X(b_dbg) X(b_rti) X(b_prg)
#define UC_DIV_STRINGS(X) X(M_dfi) X(M_gap) X(s_out) X(s_ext) X(s_wrz) X(s_pth) X(s_cha) X(s_dFi)
#define UC_DIV_UINTS(X) X(n_thr)
#define UC_DIV_INTS(X) X(i_col)

#define UC_OPT_DOUBLES(X) X(a_th2) X(b_th2) X(a_ph2) X(b_ph2) X(f_wid) X(f_vis) X(f_alp) \
    X(f_bet) X(f_len) X(f_rad) X(f_res)
#define UC_OPT_BYTES(X) X(b_prc) X(b_out) X(b_dbg) X(b_rti) X(b_prg)
#define UC_OPT_STRINGS(X) X(M_gap) X(s_out) X(s_ext) X(s_wrz) X(s_pth) X(s_cha) X(s_gap) X(s_tbl)
#define UC_OPT_UINTS(X) X(n_thr)
#define UC_OPT_INTS(X) X(T_bfs) X(n_rfr) X(i_sed) X(n_sym) X(i_col)

#define UC_DECL_D(p, f) UC_API int p##_##f(const double* v);
#define UC_DECL_B(p, f) UC_API int p##_##f(const uint8_t* v);
#define UC_DECL_S(p, f) UC_API int p##_##f(const char* v);
#define UC_DECL_U(p, f) UC_API int p##_##f(const uint32_t* v);
#define UC_DECL_I(p, f) UC_API int p##_##f(const int32_t* v);
#define UC_DIV_D(f) UC_DECL_D(div, f)
#define UC_DIV_B(f) UC_DECL_B(div, f)
#define UC_DIV_S(f) UC_DECL_S(div, f)
#define UC_DIV_U(f) UC_DECL_U(div, f)
#define UC_DIV_I(f) UC_DECL_I(div, f)
#define UC_OPT_D(f) UC_DECL_D(opt, f)
#define UC_OPT_B(f) UC_DECL_B(opt, f)
#define UC_OPT_S(f) UC_DECL_S(opt, f)
#define UC_OPT_U(f) UC_DECL_U(opt, f)
#define UC_OPT_I(f) UC_DECL_I(opt, f)
UC_DIV_DOUBLES(UC_DIV_D)
UC_DIV_BYTES(UC_DIV_B)
UC_DIV_STRINGS(UC_DIV_S)
UC_DIV_UINTS(UC_DIV_U)
UC_DIV_INTS(UC_DIV_I)
UC_OPT_DOUBLES(UC_OPT_D)
UC_OPT_BYTES(UC_OPT_B)
UC_OPT_STRINGS(UC_OPT_S)
UC_OPT_UINTS(UC_OPT_U)
UC_OPT_INTS(UC_OPT_I)
