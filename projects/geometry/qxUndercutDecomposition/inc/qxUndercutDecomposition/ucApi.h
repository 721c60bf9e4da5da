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
// For a watcher on another thread while get_div or get_opt runs on req: the name of that
// computation's stage begun last, and in a stage that counts its triangles how many are done of
// how many (0 of 0 in the others). Each computation counts its own, so those running at the same
// time on other requests never change what it reads; the three are read at one moment. Null and
// 0 of 0 while nothing runs on req.
UC_API int get_prg(const TUcReq* req, const char** stage, uint32_t* done, uint32_t* total);

// What a failing get_div or get_opt code says: each step of the two computations answers with
// codes of its own range.
namespace ucStatus {

// get_div's codes by name; the texts are those of the step each belongs to (kDivision).
enum class division : int32_t {
    ok = 0,
    noVertexArray = -14,
    noTriangleArray = -15,
    noVertices = -16,
    noTriangles = -17,
    noRoiArray = -18,
    noRoiCapacity = -19,
    emptyRoi = -20,
    noBlankArray = -21,
    emptyBlank = -22,
    noFixtureArray = -23,
    emptyFixture = -24,
    roiIndex = -25,         // not below the triangle count
    aTh2Negative = -30,     // or not a number
    bTh2Negative = -31,
    aPh2Negative = -32,
    bPh2Negative = -33,
    aTh2Above180 = -34,
    bTh2Above180 = -35,
    aPh2Above360 = -36,
    bPh2Above360 = -37,
    blankGraph = -38,       // no contour of 3 points, or a point not finite
    fixtureGraph = -39,
    blankGraphPoints = -40, // the graph's arrays and counts, blank then fixture
    blankGraphPairs = -41,
    blankGraphSegments = -42,
    blankGraphPointCount = -43,
    fixtureGraphPoints = -44,
    fixtureGraphPairs = -45,
    fixtureGraphSegments = -46,
    fixtureGraphPointCount = -47,
    blankTree = -48,
    fixtureTree = -49,
    meshTree = -50,         // a vertex index beyond the vertices, or a corner not finite or too large
    adjacency = -52,
    adjacencyLists = -53,
    adjacencyCounts = -54,
    distances = -65,
    nearestSegments = -66,
    scanNoSegment = -67,    // M_dfi "bfc": a roi triangle without a nearest segment
    queuePool = -68,        // M_dfi "adt" from here to -76
    openBits = -69,
    seedNoSegment = -70,
    seedBit = -71,
    seedQueue = -72,
    queueFull = -73,
    neighbourNoSegment = -74,
    neighbourBit = -75,
    neighbourQueue = -76,
    noDistanceMethod = -77, // M_dfi names no method
    feet = -81,
    keptBits = -85,
    sections = -104,
    gapIntervals = -105,    // M_gap "adt": its scratch and its narrowing's steps
    gapCandidates = -106,
    gapSegments = -107,
    gapWeld = -110,
    gapChain = -112,
    threadWorkerFailed = -113, // M_gap "thr": some threaded worker failed
    checkListMemory = -114, // M_gap "chk": the list of kept triangles and its worker
    checkListLength = -115,
    checkWorkerFailed = -116,
    threadListMemory = -117, // M_gap "thr" from here to -125
    threadListLength = -118,
    noThreads = -119,       // n_thr 0
    threadInlineFailed = -120,
    zeroSlice = -121,
    threadRecords = -122,
    threadHandles = -123,
    threadCreate = -124,
    threadJoin = -125,
    intervalCandidates = -126, // M_gap "ivl"
    intervalLower = -127,
    intervalUpper = -128,
    singularBits = -136,
    regularBits = -137,
    unsetBits = -168,       // merging: triangles in neither set
    workBits = -169,
    singularEnclosed = -170,
    singularEnclosedPieces = -171,
    regularSmallLands = -176,
    regularEnclosed = -181,
    regularEnclosedPieces = -182,
    singularSmallLands = -187,
    singularHoles = -192,
    regularHoles = -193,
    singularNotches = -198, // each set's notches and spikes are cleaned twice
    singularNotchesAgain = -199,
    regularNotches = -200,
    regularNotchesAgain = -201,
    singularSpikes = -206,
    singularSpikesAgain = -207,
    regularSpikes = -208,
    regularSpikesAgain = -209,
    singularList = -210,
    singularLands = -211,
    regularList = -212,
    regularLands = -213,
    failure = kUcFailure,
};

// get_opt's codes by name; the texts are those of kOptimisation.
enum class optimisation : int32_t {
    ok = 0,
    noVertexArray = -9,
    noTriangleArray = -10,
    noVertices = -11,
    noTriangles = -12,
    noRoiArray = -13,
    noRoiCapacity = -14,
    emptyRoi = -15,
    roiBits = -21,
    roiIndex = -22,
    aTh2Negative = -23,     // or not a number
    bTh2Negative = -24,
    aPh2Negative = -25,
    bPh2Negative = -26,
    aTh2Above180 = -27,
    bTh2Above180 = -28,
    aPh2Above360 = -29,
    bPh2Above360 = -30,
    meshTree = -32,
    adjacency = -33,
    adjacencyLists = -34,
    adjacencyCounts = -35,
    gapWeld = -41,          // M_gap "adt"
    gapChain = -43,
    noThreads = -46,        // M_gap "thr" from here to -52
    threadInlineFailed = -47,
    threadWorkerFailed = -48,
    threadRecords = -49,
    threadHandles = -50,
    threadCreate = -51,
    threadJoin = -52,
    seeds = -67,
    noSeed = -68,           // no roi triangle has a free gap of non-zero width
    visitedBits = -69,
    acceptedBits = -70,
    narrowSeedMode1 = -78,  // the seed's gap is narrower than f_wid, by T_bfs 1 to 3
    narrowSeedMode2 = -84,
    narrowSeedMode3 = -90,
    failure = kUcFailure,   // a zero slice and the scratch of M_gap "adt" among them
};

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

// The text of a named code: its step's.
constexpr const char* statusText(division code) { return statusText(stage::division, int32_t(code)); }
constexpr const char* statusText(optimisation code) { return statusText(stage::optimisation, int32_t(code)); }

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
