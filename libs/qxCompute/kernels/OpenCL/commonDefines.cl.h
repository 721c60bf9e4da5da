// Types and packing shared by the depth kernels.
#ifndef QX_COMPUTE_COMMON_DEFINES_CL_H
#define QX_COMPUTE_COMMON_DEFINES_CL_H

#pragma OPENCL EXTENSION cl_khr_global_int32_base_atomics : enable

typedef float scalar_t;
typedef float3 scalar3_t;
typedef float2 scalar2_t;
typedef scalar3_t Point;
typedef scalar2_t Point2;

// A point entry: depth in bits 32-63, x in 20-31, y in 8-19, subset id in 0-7.
#define POINT_DEPTH_SHIFT 32
#define POINT_X_SHIFT 20
#define POINT_Y_SHIFT 8
#define POINT_COORD_MASK 0xFFFu
#define POINT_SUBSET_MASK 0xFFu

// Rows and spans thinner than this are not rasterised.
#define RASTER_EPSILON 0.01f

#endif
