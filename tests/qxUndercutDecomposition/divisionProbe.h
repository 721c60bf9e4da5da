// The distance field of a division scene by one method, read white-box.
#pragma once

#include <vector>

#include "ucDivision.h"
#include "ucScene.h"

namespace ucs {

inline std::vector<double> roiDistances(Scene& s, const char* method)
{
    s.request();
    CDivision d;
    copyField(d.prm.M_dfi, method);
    d.mesh = s.req.mesh;
    d.roi = s.req.roi;
    d.blank = s.req.blank;
    d.fixture = s.req.fixture;
    checkRequest(d);
    buildGraphs(d);
    if (!d.blankTree.build(d.blankGraph.g))
        return {};
    buildAdjacency(d);
    distanceField(d);
    std::vector<double> out;
    for (uint32_t t : s.roi)
        out.push_back(d.dist[t]);
    return out;
}

}  // namespace ucs
