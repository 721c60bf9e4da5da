// Adaptive-precision planar predicates (Shewchuk): signs are exact for any
// finite double input. Inputs whose products would under- or overflow leave
// the fast path and are decided by exact integer arithmetic. Built without FP
// contraction or fast-math.
#pragma once

// Machine constants and error bounds, in their own namespace so that another
// copy of the classic predicates can be linked beside the kernel. They start
// out holding the values that exactinit computes, so a predicate used before
// exactinit is still exact.
namespace gkpred {
extern double epsilon;
extern double splitter;
extern double resulterrbound;
extern double ccwerrboundA, ccwerrboundB, ccwerrboundC;
extern double o3derrboundA, o3derrboundB, o3derrboundC;
extern double iccerrboundA, iccerrboundB, iccerrboundC;
extern double isperrboundA, isperrboundB, isperrboundC;
}  // namespace gkpred

// Computes the constants above once per process; later calls return at once.
void exactinit();

// > 0 when pa, pb, pc are counter-clockwise, < 0 clockwise, 0 collinear.
// Each argument points at an x, y pair.
double orient2d(const double* pa, const double* pb, const double* pc);
double orient2dadapt(const double* pa, const double* pb, const double* pc, double detsum);

// > 0 when pd is inside the circle through counter-clockwise pa, pb, pc;
// < 0 outside; 0 cocircular. Reversed for clockwise pa, pb, pc.
double incircle(const double* pa, const double* pb, const double* pc, const double* pd);
double incircleadapt(const double* pa, const double* pb, const double* pc, const double* pd,
                     double permanent);

// Expansion arithmetic: components nonoverlapping, increasing magnitude, zeros
// removed; an otherwise empty result holds a single zero.
int fast_expansion_sum_zeroelim(int elen, const double* e, int flen, const double* f, double* h);
int scale_expansion_zeroelim(int elen, const double* e, double b, double* h);
