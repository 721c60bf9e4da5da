// Working data of one division and its early stages, open to the tests.
#pragma once

#include <cstdint>

#include "geokernel/gkBitVector.h"
#include "geokernel/gkSgmTree.h"
#include "geokernel/gkTriTree.h"
#include "ucParams.h"
#include "ucWorkData.h"

class CStageProgress;

// Everything one call owns; members go in reverse order, trees before graphs.
struct CDivision
{
    TUcDivPrm prm;
    T3DMESH mesh{};
    TIDXLIST roi{};
    T2DPOLYLIST blank{};
    T2DPOLYLIST fixture{};
    CGraph2d blankGraph, fixtureGraph;
    C2DSgmAABBTree blankTree, fixtureTree;
    C3DTriAABBTree meshTree;
    CIncidenceOwner adj;
    CHeapArray<double> dist;
    CHeapArray<uint32_t> seg;
    CHeapArray<T2DVECF> foot;
    CHeapArray<TSECTOR> section;
    CBitVector kept, S, R;
    CStageProgress* progress = nullptr;  // what get_prg reads of this call; null: none

    T2DVECF centreXY(uint32_t t) const
    {
        const T3DVECF c = centroidOf(mesh, t);
        return {c.x, c.y};
    }
};

// Each throws the stage's code.
void checkRequest(const CDivision& d);
void buildGraphs(CDivision& d);
void buildAdjacency(CDivision& d);
void distanceField(CDivision& d);
