// The generator's process-wide parameters and the sampling-grid record of
// one region operation.
#pragma once

#include <cstdint>

struct TPinParams
{
    char modeName[2048];
    double resolution;
    double bandWidth;
};

struct TRegionParams
{
    char modeName[2048];
    double cellSize;
    double bandWidth;
    int32_t depth;
    int32_t cellsPerSide;
    double box[4];  // xmin, ymin, xmax, ymax
};

// "sum", 0.04, 1.5.
void initPinParams(TPinParams& p);
// The process-wide record, with its defaults from load time on.
TPinParams& pinParams();
// "sum", cell 0.04, band 1.5, depth 7, 128 cells, box 0..10 x 0..10.
void initRegionParams(TRegionParams& r);
void regionParamsFromPinParams(TRegionParams& out, const TPinParams& in);
void copyRegionParams(TRegionParams& out, const TRegionParams& in);
// Fits depth, cells per side and a square box centred on the old one. False
// (record unchanged) for a negative or NaN cell size, or more than 2^20
// cells a side; a cell size of 0 keeps depth 0.
bool fitRegionGrid(TRegionParams& r);
