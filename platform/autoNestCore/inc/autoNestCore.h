/* The nesting kernel: places one land after another in a blank, over a flat C interface.
 *
 * Records. A ring is one closed contour (points in order, the first not repeated). A land
 * holds two ring lists: its region is the union of the `in` rings, each filled whatever its
 * orientation, minus the `ou` rings. The caller owns every record; the kernel copies what it
 * keeps, so a land may be refilled as soon as a call returns.
 *
 * A request: SetParam opens it with the caller's parameter record (which must stay in place
 * until the request ends: the searches read it at each call); SetRonde
 * sets the blank (red: the area the fixture holds; green: where parts may lie). The current
 * land is set with SetLands and placed by a rigid motion (rotation about z around the
 * centre of its bounding box, then translation). AddLands puts it, moved by its placement,
 * into the fixed set that later lands must avoid.
 *
 * Specks. While a land is current, specks are covered up to its debris size: the grid step
 * nxn_del, made smaller by eighths of an octave until it is no more than the thinnest wall of
 * each of the land's regions: the widest disc that, moved inside it, reaches all of it but the
 * tips of its corners (no piece of the land passes through a narrower gap); a gap the land
 * cannot pass through is debris to it. Lands of like walls share one size and its covers. A speck is an outer contour of a region narrower than the
 * debris size both ways. Specks are gathered in square cells of side (debris size) / sqrt 2; a
 * cell that holds two specks, or one with another less than the debris size away (box to box),
 * gives the convex hull of its specks, and these hulls are closed with a regular octagon as wide
 * as the debris size (what no copy of it, moved without turning, can reach without meeting a hull
 * is covered, and so are the notches of that outline with a mouth narrower than the debris size
 * and a rim no longer than twice it): a cloud of scan debris becomes one or a few contours, and no
 * straight gap at least the debris size wide is entered, whatever its direction (but for a film of
 * about 1e-5 around the hulls), so a gap the land fits through stays free. A speck with no other
 * near it and every larger contour stay exact. SetLands covers the land's two regions; the fixed
 * set keeps each land as added and covers it for the land that is searched or measured (a land
 * that is only added leaves the covers as the last search had them). Every region measured holds
 * the rings given, holes and what lies in them included, and may cover more.
 *
 * Overlap at a placement P (an area, written to fre_srf):
 *   area(P.green \ blank green) + area(P.green & (blank red | fixed reds)) + area(P.red & fixed greens)
 * An area of at most 1e-9 (a thousand square units of the grid) counts as none and is given as 0.
 *
 * Searches (each ends within the call; worker threads are joined before it returns):
 * Fit_NxN: places the land's reference (its box centre at SetIdent) inside nxn_bx0..nxn_bx1 x
 *   nxn_by0..nxn_by1, at the angles of the rotation mode (0: the current angle; 1: the start
 *   angle and start + 180; 4: the start angle and steps of rot_dwi inside the intervals of
 *   SetAngIv). Candidates are the places where the land touches the blank's edge and the
 *   fixed set without covering them (the outline of the union of no-fit regions: Minkowski
 *   sums of each fixed region with the land mirrored, kept for each turned land while the
 *   request lasts), ranked as the cell of the grid of step nxn_del they lie in: nearest to
 *   (err_CoX, err_CoY), then to (err_CiX, err_CiY), then the earlier angle, then the nearer
 *   place. The first without overlap wins. Where the fixed set holds specks, the pieces allowed
 *   are bounded over all angles: four times the limit for one or two angles (small pieces apart
 *   unite cheaply), down to an eighth of it for 64 and more; past that, for a land narrower
 *   than nxn_del, the specks are merged further, at twice the debris size and on (four
 *   doublings for one or two angles, fewer for more): the first size whose regions can be
 *   afforded gives the candidates, tested against that cover. Where none has, the least
 *   overlap on every fourth grid point wins, refined on the grid points around it; but when the
 *   regions cover the whole box at every angle and fre_max is not positive (no overlap
 *   accepted), nothing is placed and Fit_NxN returns 1 at once. Lands with too many
 *   edges for these regions search the whole grid in the same order instead: the first cell
 *   without overlap, else the least overlap. Where the fixed set holds specks, that grid's step
 *   is the debris size when that is smaller, as far as about 1,024 places over all angles (or
 *   the grid of nxn_del) allow: no room the land fits in between specks is narrower. Its
 *   places are tested against the fixed set covered at half the debris size, which the land's
 *   later measures keep until its next search.
 * Set_NxN: the local mode: starts from the identity and moves at most loc_len.
 * Fit_Amo: pattern search from the current placement, step amo_del halved down to amo_eps,
 *   at most amo_cnt steps. Fit_Fre / Fit_Fre_: overlap-reducing moves (fre_cnt rounds, step
 *   fre_del down to fre_eps). DetOverl: the exact overlap. GetAngle: the angle whose
 *   bounding box is smallest, returns 0; without a land it writes nothing and returns 1.
 *   GetTrafo: 16 doubles, row-major.
 * A step that is not a finite positive number takes its default; a non-finite or empty box,
 * or a grid over 10^6 cells, places nothing. A point that is not finite or lies more than
 * 4e9 units from the origin cannot be held on the grid: SetRonde or SetLands then returns -3,
 * and no search places a land (SetIdent included) until the blank and the land are given whole;
 * AddLands still adds the rings that could be held. Nothing is thrown across this interface.
 *
 * Parameter fields the kernel reads (default in brackets where a bad value takes one):
 *   nxn_del [6.5]  grid step of Fit_NxN, and the largest debris size (Specks)
 *   nxn_bx0, nxn_by0, nxn_bx1, nxn_by1  the box of Fit_NxN
 *   nxn_thr        threads of Fit_NxN and Set_NxN (1 .. the machine's cores)
 *   amo_del [3.5], amo_eps [0.05], amo_cnt [80]  first step, last step, most steps of Fit_Amo
 *   amo_thr        threads of Fit_Amo, Fit_Fre and Fit_Fre_
 *   fre_del [0.05], fre_eps [0.01], fre_cnt [5]  first step, last step, rounds of Fit_Fre(_)
 *   loc_del [0.5], loc_len [0]  grid step and reach of Set_NxN
 *   rot_dwi [10]   angle step inside the intervals of rotation mode 4
 *   err_CoX, err_CoY, err_CiX, err_CiY  the two reference points the searches approach
 *   fre_max        Fit_NxN: when not positive, a land with no free place is not placed
 * Every other field is not used: the weights err_Gw_0..4, err_Ra, err_dir, err_Vol, err_CiR,
 * err_Ex, err_Mx, nxn_x0, nxn_y0, amo_x0, amo_y0, tei_Re, ron_*, rot_wi0, rot_wi1, rot_win,
 * rot_typ, pro_*, off_*, res_*, log_lev and tim_mil; rot_wiL, rot_wiR and rot_cnt reach the
 * kernel through SetAngIv, the mode through SetRotat; fre_srf is the caller's (GetOverl and
 * DetOverl write where they are told, which is fre_srf in the plug-in).
 *
 * Searches give the same placement on any number of threads. The measure is exact: Clipper
 * computes it, except where cheaper exact tests prove it 0 (no outline meets another) or a
 * floor from the boundaries proves that a candidate cannot win; the fixed set is indexed
 * once, when AddLands adds to it, and a measure takes only the contours whose boxes meet the
 * land's.
 *
 * Debug: SavRonde writes the fixed set (reds, greens) as ASCII STL walls (each ring extruded
 * from z 0 to 1); SavTrafo writes the placement as 4 lines of 4 numbers. A call journal
 * (anc_journal) records every call and its arguments; it is off unless a test turns it on.
 *
 * Functions return 0 (Fit_NxN and Set_NxN: 1 when they place nothing), or a negative number
 * when the request is not open or an argument is missing (SetParam with no record ends the
 * open request); -2 when the call failed inside (memory or threads ran out): the request may
 * then be half changed and is to be given up. One request lives in the process: callers
 * serialise their requests. */
#ifndef AUTONESTCORE_H
#define AUTONESTCORE_H

#include <stddef.h>
#include <stdint.h>

#define ANC_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef struct landPoint {
    double x;
    double y;
} landPoint;

typedef struct landRing {
    landPoint* points;
    int32_t count;
} landRing;

typedef struct landRingList {
    landRing* rings;
    int32_t count;
} landRingList;

typedef struct nestLand {
    landRingList in;
    landRingList ou;
} nestLand;

/* The parameter block of a request (2544 bytes, natural alignment). */
typedef struct nestParameters {
    double err_Gw_0, err_Gw_1, err_Gw_2, err_Gw_3, err_Gw_4;
    double err_Ra, err_CoX, err_CoY;
    int32_t err_dir, err_Vol;
    double err_CiX, err_CiY, err_CiR, err_Ex, err_Mx;
    double nxn_del, nxn_bx0, nxn_by0, nxn_bx1, nxn_by1;
    int32_t nxn_thr;
    double nxn_x0, nxn_y0;
    int32_t amo_cnt;
    double amo_eps, amo_del;
    int32_t amo_thr;
    double amo_x0, amo_y0;
    double tei_Re;
    double ron_Re, ron_Mx, ron_Ar, ron_Qu;
    double* rot_wiL;
    double* rot_wiR;
    int32_t rot_cnt;
    double rot_wi0, rot_wi1, rot_dwi;
    char rot_win[2048];
    int32_t rot_typ, pro_boost, pro_overl, pro_conct, pro_screw, pro_taggs, pro_local, pro_order;
    double off_osc, off_con, off_ron;
    double loc_del, loc_len;
    int32_t fre_cnt;
    double fre_eps, fre_del, fre_max, fre_srf;
    double res_er0, res_er1, res_er2, res_er3, res_fnc, res_win, res_x0, res_y0;
    int32_t log_lev, tim_mil;
} nestParameters;

ANC_API int32_t SetParam(nestParameters* parameters);
ANC_API int32_t SetRonde(const nestLand* red, const nestLand* green);
ANC_API int32_t SetLands(const nestLand* red, const nestLand* green);
ANC_API int32_t SetIdent(void);
ANC_API int32_t SetMagnet(void);
ANC_API int32_t AddLands(void);
ANC_API int32_t SetAngIv(const double* left, const double* right, int32_t count);
ANC_API int32_t SetRotat(const int32_t* mode);
ANC_API int32_t GetAngle(double* angle);
ANC_API int32_t SetAngle(const double* angle);
ANC_API int32_t Set_NxN(void);
ANC_API int32_t Fit_NxN(int32_t reserved);
ANC_API int32_t Fit_Amo(int32_t reserved);
ANC_API int32_t GetOverl(double* overlap);
ANC_API int32_t Fit_Fre(int32_t reserved);
ANC_API int32_t Fit_Fre_(int32_t reserved);
ANC_API int32_t DetOverl(double* overlap, int32_t reserved);
ANC_API int32_t GetTrafo(double* matrix16);
ANC_API int32_t SavRonde(const char* redPath, const char* greenPath);
ANC_API int32_t SavTrafo(const char* path);

/* Test hook: on != 0 starts an empty journal, 0 stops and clears it. anc_journal returns
 * the calls since then, one "Name(arguments)" a line; the text stays valid until the next
 * kernel call. */
ANC_API void anc_setJournal(int32_t on);
ANC_API const char* anc_journal(void);

#ifdef __cplusplus
}

static_assert(sizeof(landPoint) == 16 && sizeof(landRing) == 16 && sizeof(nestLand) == 32);
static_assert(offsetof(nestLand, ou) == 16);
static_assert(sizeof(nestParameters) == 2544);
static_assert(offsetof(nestParameters, err_Gw_1) == 8 && offsetof(nestParameters, err_Gw_4) == 32);
static_assert(offsetof(nestParameters, err_Ra) == 40 && offsetof(nestParameters, err_CoX) == 48);
static_assert(offsetof(nestParameters, err_CoY) == 56 && offsetof(nestParameters, err_dir) == 64);
static_assert(offsetof(nestParameters, err_Vol) == 68 && offsetof(nestParameters, err_CiX) == 72);
static_assert(offsetof(nestParameters, err_CiY) == 80 && offsetof(nestParameters, err_CiR) == 88);
static_assert(offsetof(nestParameters, err_Ex) == 96 && offsetof(nestParameters, err_Mx) == 104);
static_assert(offsetof(nestParameters, nxn_del) == 112 && offsetof(nestParameters, nxn_bx0) == 120);
static_assert(offsetof(nestParameters, nxn_by0) == 128 && offsetof(nestParameters, nxn_bx1) == 136);
static_assert(offsetof(nestParameters, nxn_by1) == 144 && offsetof(nestParameters, nxn_thr) == 152);
static_assert(offsetof(nestParameters, nxn_x0) == 160 && offsetof(nestParameters, nxn_y0) == 168);
static_assert(offsetof(nestParameters, amo_cnt) == 176 && offsetof(nestParameters, amo_eps) == 184);
static_assert(offsetof(nestParameters, amo_del) == 192 && offsetof(nestParameters, amo_thr) == 200);
static_assert(offsetof(nestParameters, amo_x0) == 208 && offsetof(nestParameters, amo_y0) == 216);
static_assert(offsetof(nestParameters, tei_Re) == 224 && offsetof(nestParameters, ron_Re) == 232);
static_assert(offsetof(nestParameters, ron_Mx) == 240 && offsetof(nestParameters, ron_Ar) == 248);
static_assert(offsetof(nestParameters, ron_Qu) == 256 && offsetof(nestParameters, rot_wiL) == 264);
static_assert(offsetof(nestParameters, rot_wiR) == 272 && offsetof(nestParameters, rot_cnt) == 280);
static_assert(offsetof(nestParameters, rot_wi0) == 288 && offsetof(nestParameters, rot_wi1) == 296);
static_assert(offsetof(nestParameters, rot_dwi) == 304 && offsetof(nestParameters, rot_win) == 312);
static_assert(offsetof(nestParameters, rot_typ) == 2360 && offsetof(nestParameters, pro_boost) == 2364);
static_assert(offsetof(nestParameters, pro_overl) == 2368 && offsetof(nestParameters, pro_conct) == 2372);
static_assert(offsetof(nestParameters, pro_screw) == 2376 && offsetof(nestParameters, pro_taggs) == 2380);
static_assert(offsetof(nestParameters, pro_local) == 2384 && offsetof(nestParameters, pro_order) == 2388);
static_assert(offsetof(nestParameters, off_osc) == 2392 && offsetof(nestParameters, off_con) == 2400);
static_assert(offsetof(nestParameters, off_ron) == 2408 && offsetof(nestParameters, loc_del) == 2416);
static_assert(offsetof(nestParameters, loc_len) == 2424 && offsetof(nestParameters, fre_cnt) == 2432);
static_assert(offsetof(nestParameters, fre_eps) == 2440 && offsetof(nestParameters, fre_del) == 2448);
static_assert(offsetof(nestParameters, fre_max) == 2456 && offsetof(nestParameters, fre_srf) == 2464);
static_assert(offsetof(nestParameters, res_er0) == 2472 && offsetof(nestParameters, res_er1) == 2480);
static_assert(offsetof(nestParameters, res_er2) == 2488 && offsetof(nestParameters, res_er3) == 2496);
static_assert(offsetof(nestParameters, res_fnc) == 2504 && offsetof(nestParameters, res_win) == 2512);
static_assert(offsetof(nestParameters, res_x0) == 2520 && offsetof(nestParameters, res_y0) == 2528);
static_assert(offsetof(nestParameters, log_lev) == 2536 && offsetof(nestParameters, tim_mil) == 2540);
#endif

#endif
