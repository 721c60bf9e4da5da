// Working data of one direction optimisation and its later stages, which
// tests can run on hand-made sections.
#pragma once

#include <cstdint>

#include "geokernel/gkBitVector.h"
#include "geokernel/gkTriTree.h"
#include "qxUndercutDecomposition/ucApi.h"
#include "ucParams.h"
#include "ucStage.h"
#include "ucWorkData.h"

struct COptimisation
{
    TUcOptPrm prm;
    T3DMESH mesh{};
    TIDXLIST roi{};
    CBitVector roiBits;
    C3DTriAABBTree tree;
    CIncidenceOwner adj;
    CHeapArray<TSECTOR> sections;
    double initial[2] = {0, 0};  // [a_ph2, b_ph2'], b_ph2' raised by 360 when wrapping
    double common[2] = {0, 0};   // the common range, lower <= upper
    bool cutOk = false;          // one range serves every roi triangle
    CBitVector visitedBits, acceptedBits;
    CStageProgress* progress = nullptr;  // what get_prg reads of this call; null: none
};

// Entry stages up to the free gaps on o.prm (already copied): request
// checks, tree, adjacency, sections and their narrowing.
void prepareOptimisation(COptimisation& o, const TUcReq& req, CStageReport& rep);

// Stage calc(cut): true when the common range is at least f_wid wide.
bool commonRange(COptimisation& o);
// Stage calc(cri): the triangle with the widest free gap; throws -67/-68.
uint32_t bestSeed(COptimisation& o);
// Stage land(bfs) in mode T_bfs (outside 0..3: nothing); throws -78/-84/-90.
void growRegion(COptimisation& o, uint32_t seed, CStageReport& rep);
// Stage save(out): fills the whole direction block of res at once.
void writeDirection(const COptimisation& o, TUcRes& res, CStageReport& rep);

// Everything after the free gaps: common range, seeds, growing and result.
// Needs mesh, roi, roiBits, tree, adjacency, sections and initial.
void runLaterStages(COptimisation& o, TUcRes& res, CStageReport& rep);
