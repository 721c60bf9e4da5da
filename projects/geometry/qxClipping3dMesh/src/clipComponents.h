// Connected pieces of a triangle selection across shared edges, ordered by
// their highest centroid.
#pragma once

#include <cstdint>
#include <vector>

#include "geokernel/gkBitVector.h"
#include "geokernel/gkRecords.h"

// False when the mesh has no vertex or triangle array, no vertices or
// triangles, or the triangle count differs from the bit count. Each piece
// lists its triangles in the reverse of their discovery order. May throw
// std::bad_alloc.
bool splitIntoComponents(const T3DMESH& mesh, const CBitVector& selected, std::vector<std::vector<uint32_t>>& out);

// Pieces ordered by their largest centroid height, largest first (a heap
// sort, so pieces of equal height come in the order it leaves them).
void sortComponentsByHeight(const T3DMESH& mesh, std::vector<std::vector<uint32_t>>& pieces);
