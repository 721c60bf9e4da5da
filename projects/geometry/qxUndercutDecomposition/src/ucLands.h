// Triangle sets on a mesh (one bit per triangle) and their lands: maximal
// groups of member triangles connected across shared edges.
#pragma once

#include "geokernel/gkBitVector.h"
#include "geokernel/gkRecords.h"

// Routines return false on missing adjacency or exhausted memory; partly
// filled outputs are left for the caller to release.
bool findLands(const TINCIDENCE& adj, const CBitVector& set, TIDXLISTS& out);
bool enclosedLands(const TINCIDENCE& adj, const CBitVector& set, TIDXLISTS& out);
bool fillHoles(const TINCIDENCE& adj, CBitVector& set);
bool fillNotches(const TINCIDENCE& adj, CBitVector& set);
bool removeSpikes(const TINCIDENCE& adj, CBitVector& set);
bool listFromBits(const CBitVector& set, TIDXLIST& out);
double landArea(const T3DMESH& mesh, const TIDXLIST& land);
bool landInSet(const TIDXLIST& land, const CBitVector& set);

struct TMergeArgs
{
    const T3DMESH& mesh;
    const TINCIDENCE& adj;
    double f_srf;
};

// The merging stage over the singular set S and the regular set R; throws
// the stage's codes (-168 to -209).
void mergeLands(const TMergeArgs& a, CBitVector& S, CBitVector& R);
