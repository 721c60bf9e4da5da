// One facet of an ASCII STL solid, shared by the box and node dumps so that
// both write the same layout. Internal to the kernel sources.
#pragma once

#include <cstdio>

#include "geokernel/gkRecords.h"

namespace gk_detail {

inline void writeStlFacet(FILE* f, const double n[3], const T3DVECF& a, const T3DVECF& b, const T3DVECF& c)
{
    std::fprintf(f, " facet normal %lf %lf %lf\n", n[0], n[1], n[2]);
    std::fputs("   outer loop            \n", f);
    for (const T3DVECF* p : {&a, &b, &c})
        std::fprintf(f, "     vertex %lf %lf %lf  \n", p->x, p->y, p->z);
    std::fputs("   endloop               \n", f);
    std::fputs(" endfacet                \n", f);
}

}  // namespace gk_detail
