// Exact signs by integer arithmetic: the slow path of the predicates for
// inputs whose products would under- or overflow, and the exact fallback of
// the spatial signs. Internal to the kernel sources.
#pragma once

namespace gk_detail {

// Each argument points at an x, y pair; signs as orient2d and incircle.
int exactOrient2d(const double* a, const double* b, const double* c);
int exactIncircle(const double* a, const double* b, const double* c, const double* d);
// Sign of det[p - o, q - o, w] for x, y, z triples, where w is r - o, or r
// itself when rIsVector.
int exactDet3(const double* o, const double* p, const double* q, const double* r, bool rIsVector);

}  // namespace gk_detail
