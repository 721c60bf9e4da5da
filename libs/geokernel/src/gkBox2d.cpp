/*
 * Merges and inflates 2D boxes stored as xmin, ymin, xmax, ymax; the union is finished in a local
 * array, so out may be a or b.
 */
#include "geokernel/gkBox2d.h"

void box2dUnion(double out[4], const double a[4], const double b[4])
{
    const double u[4] = {a[0] <= b[0] ? a[0] : b[0], a[1] <= b[1] ? a[1] : b[1], a[2] >= b[2] ? a[2] : b[2],
                         a[3] >= b[3] ? a[3] : b[3]};
    for (int k = 0; k < 4; ++k)
        out[k] = u[k];
}

void box2dInflate(double box[4], const double* d)
{
    box[0] -= *d;
    box[1] -= *d;
    box[2] += *d;
    box[3] += *d;
}
