/*
 * Keeps one process-wide parameter record for each of the two computations, with its defaults,
 * copy routine and exported setters. Records fill themselves with defaults on construction,
 * setters then overwrite single fields, and a computation copies the record before it starts.
 * Copying and setters are generated from the same field lists, so a field absent from a list is
 * neither copied nor settable.
 */
#include "ucParams.h"

#include <cstring>

#include "qxUndercutDecomposition/ucApi.h"

namespace {

// The path default is these five bytes, not a readable text.
constexpr char kPath[] = {0x2E, 0x2E, 0x0C, 0x6E, 0x63, 0};

TUcDivPrm g_div;
TUcOptPrm g_opt;

}  // namespace

void copyField(char (&to)[64], const char* from)
{
    size_t n = 0;
    // The length test comes first, so at most 63 characters are read: a text of 70 keeps its first
    // 63, and the terminator lands in to[63].
    while (n < 63 && from[n] != '\0')
        ++n;
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// Both globals and any local record hold usable values before the first setter or copy.
TUcDivPrm::TUcDivPrm() { initDivParams(*this); }
TUcOptPrm::TUcOptPrm() { initOptParams(*this); }

void initDivParams(TUcDivPrm& p)
{
    p.a_th2 = 80.0;
    p.b_th2 = 100.0;
    p.a_ph2 = 45.0;
    p.b_ph2 = 135.0;
    p.f_eps = 20.0;
    p.f_prz = 50.0;
    p.f_tol = 0.005;
    p.b_prc = 0;
    copyField(p.M_dfi, "adt");
    copyField(p.M_gap, "thr");
    p.n_thr = 8;
    p.f_srf = 0.5;
    p.b_out = 1;
    copyField(p.s_out, "lcm");
    copyField(p.s_ext, "txt");
    copyField(p.s_wrz, "out");
    copyField(p.s_pth, kPath);
    p.b_dbg = 0;
    copyField(p.s_cha, "dFi");
    copyField(p.s_dFi, "tbl");
    p.f_len = 10.0;
    p.f_rad = 15.0;
    p.f_res = 0.01;
    p.i_col = 4;
    p.b_rti = 1;
    p.b_prg = 0;
}

void initOptParams(TUcOptPrm& p)
{
    p.a_th2 = 80.0;
    p.b_th2 = 100.0;
    p.a_ph2 = 45.0;
    p.b_ph2 = 135.0;
    p.b_prc = 0;
    copyField(p.M_gap, "thr");
    p.n_thr = 8;
    // Selects the best-first growth that refreshes widths when it meets a stale one.
    p.T_bfs = 3;
    // Least width in degrees that the common range must keep.
    p.f_wid = 35.0;
    // Read in growth mode 2 alone: widths are refreshed after every second acceptance.
    p.n_rfr = 2;
    // Percentage of distinct roi triangles that must be covered for coverOk.
    p.f_vis = 95.0;
    p.i_sed = -1;
    p.b_out = 1;
    copyField(p.s_out, "arc");
    copyField(p.s_ext, "stl");
    copyField(p.s_wrz, "wrz");
    copyField(p.s_pth, kPath);
    p.b_dbg = 0;
    copyField(p.s_cha, "gap");
    copyField(p.s_gap, "tbl");
    copyField(p.s_tbl, "lin");
    p.f_alp = 0.0;
    p.f_bet = 180.0;
    p.n_sym = 50;
    p.f_len = 10.0;
    p.f_rad = 15.0;
    p.f_res = 0.01;
    p.i_col = 2;
    p.b_rti = 1;
    p.b_prg = 0;
}

#define UC_COPY_NUM(f) to.f = from.f;
#define UC_COPY_STR(f) copyField(to.f, from.f);
// F is pasted onto the list names, and the copy macros expect parameters called to and from.
#define UC_COPY_ALL(F) F##_DOUBLES(UC_COPY_NUM) F##_BYTES(UC_COPY_NUM) F##_UINTS(UC_COPY_NUM) \
    F##_INTS(UC_COPY_NUM) F##_STRINGS(UC_COPY_STR)

void copyDivParams(TUcDivPrm& to, const TUcDivPrm& from) { UC_COPY_ALL(UC_DIV) }
void copyOptParams(TUcOptPrm& to, const TUcOptPrm& from) { UC_COPY_ALL(UC_OPT) }

TUcDivPrm& divParams() { return g_div; }
TUcOptPrm& optParams() { return g_opt; }

// Setters store without checking; the computations check what they read.
#define UC_SET_NUM(p, rec, T, f) UC_API int p##_##f(const T* v) { rec.f = *v; return 0; }
#define UC_SET_STR(p, rec, f) UC_API int p##_##f(const char* v) { copyField(rec.f, v); return 0; }
// The field lists pass just a field name, so these adapters bind prefix, record and type: f_wid in
// the opt list yields opt_f_wid.
#define UC_DIV_SD(f) UC_SET_NUM(div, g_div, double, f)
#define UC_DIV_SB(f) UC_SET_NUM(div, g_div, uint8_t, f)
#define UC_DIV_SU(f) UC_SET_NUM(div, g_div, uint32_t, f)
#define UC_DIV_SI(f) UC_SET_NUM(div, g_div, int32_t, f)
#define UC_DIV_SS(f) UC_SET_STR(div, g_div, f)
#define UC_OPT_SD(f) UC_SET_NUM(opt, g_opt, double, f)
#define UC_OPT_SB(f) UC_SET_NUM(opt, g_opt, uint8_t, f)
#define UC_OPT_SU(f) UC_SET_NUM(opt, g_opt, uint32_t, f)
#define UC_OPT_SI(f) UC_SET_NUM(opt, g_opt, int32_t, f)
#define UC_OPT_SS(f) UC_SET_STR(opt, g_opt, f)

UC_DIV_DOUBLES(UC_DIV_SD)
UC_DIV_BYTES(UC_DIV_SB)
UC_DIV_UINTS(UC_DIV_SU)
UC_DIV_INTS(UC_DIV_SI)
UC_DIV_STRINGS(UC_DIV_SS)
UC_OPT_DOUBLES(UC_OPT_SD)
UC_OPT_BYTES(UC_OPT_SB)
UC_OPT_UINTS(UC_OPT_SU)
UC_OPT_INTS(UC_OPT_SI)
UC_OPT_STRINGS(UC_OPT_SS)
