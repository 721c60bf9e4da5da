/*
 * Fills the two parameter records, copies between them and fits a square sampling grid over a box.
 * The process-wide record gets its defaults during static initialisation and is handed out by
 * reference, so a write through pinParams() is seen by each later reader. A region record made
 * from it still has the default depth, cell count and box; the box has to be set before
 * fitRegionGrid turns box and cell size into a grid.
 */
#include "regionParams.h"

#include <cmath>
#include <cstring>

namespace {

void copyName(char (&out)[2048], const char* in)
{
    // Cut to fit and zero-filled; spelled out because g++ 12 at -O3 warns wrongly about strncpy here.
    std::memset(out, 0, sizeof out);
    // At most 2047 bytes are copied, so the zero fill above leaves the last byte as terminator
    // even for a cut name.
    std::memcpy(out, in, strnlen(in, sizeof out - 1));
}

TPinParams defaultPinParams()
{
    TPinParams p;
    initPinParams(p);
    return p;
}

// Set when the library is loaded; only the resolution setter changes it.
TPinParams gPinParams = defaultPinParams();

}  // namespace

TPinParams& pinParams() { return gPinParams; }

void initPinParams(TPinParams& p)
{
    std::memset(&p, 0, sizeof p);
    copyName(p.modeName, "sum");
    p.resolution = 0.04;
    p.bandWidth = 1.5;
}

void initRegionParams(TRegionParams& r)
{
    std::memset(&r, 0, sizeof r);
    copyName(r.modeName, "sum");
    r.cellSize = 0.04;
    r.bandWidth = 1.5;
    r.depth = 7;
    r.cellsPerSide = 128;
    r.box[0] = 0, r.box[1] = 0, r.box[2] = 10, r.box[3] = 10;
}

void regionParamsFromPinParams(TRegionParams& out, const TPinParams& in)
{
    initRegionParams(out);
    copyName(out.modeName, in.modeName);
    out.cellSize = in.resolution;
    out.bandWidth = in.bandWidth;
}

void copyRegionParams(TRegionParams& out, const TRegionParams& in)
{
    // copyName clears its target before reading the source, so copying a record onto itself would
    // erase the mode name.
    if (&out == &in)
        return;
    copyName(out.modeName, in.modeName);
    out.cellSize = in.cellSize;
    out.bandWidth = in.bandWidth;
    out.depth = in.depth;
    out.cellsPerSide = in.cellsPerSide;
    for (int k = 0; k < 4; ++k)
        out.box[k] = in.box[k];
}

bool fitRegionGrid(TRegionParams& r)
{
    const double w = r.box[2] - r.box[0], h = r.box[3] - r.box[1];
    const double e = w >= h ? w : h;
    if (r.cellSize < 0.0 || std::isnan(r.cellSize))
        return false;
    int32_t depth = 0;
    // A zero cell keeps depth 0 (and a box of side 0).
    if (r.cellSize > 0.0) {
        const double k = std::ceil(e / r.cellSize);
        constexpr double kMaxCells = 1048576.0;  // 2^20 a side
        // Written as a negation so that a NaN count, from a box with NaN sides, is refused too.
        if (!(k <= kMaxCells))
            return false;
        while (k > 1.0 && std::ldexp(1.0, depth) < k)
            ++depth;
    }
    r.depth = depth;
    r.cellsPerSide = int32_t(1) << depth;
    // The side grows to a power of two of cells and the surplus is split evenly. A box 0..10 x
    // 0..4 with cell 0.04 needs 250 cells, gets depth 8 and 256 cells, and so a side of 10.24: x
    // runs from -0.12 to 10.12 and y from -3.12 to 7.12.
    const double side = r.cellsPerSide * r.cellSize;
    r.box[0] -= (side - w) / 2;
    r.box[2] = r.box[0] + side;
    r.box[1] -= (side - h) / 2;
    r.box[3] = r.box[1] + side;
    return true;
}
