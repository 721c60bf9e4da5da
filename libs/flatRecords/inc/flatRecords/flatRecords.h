/* The plain records that cross the flat interfaces of the geometry libraries, with their byte
   layouts checked at compile time; C and C++ alike. Records that cross an interface are packed
   to 4 bytes, and that layout is part of the interfaces. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define FLAT_RECORD_LAYOUT(check) static_assert(check, #check)
#else
#define FLAT_RECORD_LAYOUT(check) _Static_assert(check, #check)
#endif

typedef struct T2DVECF {
    double x;
    double y;
} T2DVECF;

typedef struct T3DVECF {
    double x;
    double y;
    double z;
} T3DVECF;

#pragma pack(push, 4)

typedef struct T3DMESH {
    T3DVECF* vertices;
    uint32_t vertexCount;
    uint32_t* triangles; /* three vertex indices per triangle, in winding order */
    uint32_t triangleCount;
} T3DMESH;

typedef struct T2DPOLY {
    T2DVECF* points;
    uint32_t count;
} T2DPOLY;

typedef struct T3DPOLY {
    T3DVECF* points;
    uint32_t count;
} T3DPOLY;

typedef struct T2DPOLYLIST {
    T2DPOLY* items;
    uint32_t count;
} T2DPOLYLIST;

typedef struct T3DPOLYLIST {
    T3DPOLY* items;
    uint32_t count;
} T3DPOLYLIST;

typedef struct T2DPSLG {
    T2DVECF* points;
    uint32_t pointCount;
    uint32_t* pairs; /* two point indices per segment */
    uint32_t segmentCount;
} T2DPSLG;

typedef struct T3DPSLG {
    T3DVECF* points;
    uint32_t pointCount;
    uint32_t* pairs;
    uint32_t segmentCount;
} T3DPSLG;

typedef struct T3DSGM {
    T3DVECF a;
    T3DVECF b;
} T3DSGM;

typedef struct T3DSGMLIST {
    T3DSGM* items;
    uint32_t count;
} T3DSGMLIST;

typedef struct TIDXLIST {
    uint32_t* items;
    uint32_t count;
    uint32_t capacity;
} TIDXLIST;

typedef struct TIDXLISTS {
    TIDXLIST* items;
    uint32_t count;
    uint32_t capacity;
} TIDXLISTS;

#pragma pack(pop)

/* Sets of closed polygons: the list records under a second name. */
typedef T2DPOLYLIST T2DPOLYSET;
typedef T3DPOLYLIST T3DPOLYSET;

/* Milling section: the infinite horizontal wedge at apex.z between the rays apex + t*dirFrom
   and apex + t*dirTo, counter-clockwise from `from` to `to`. Its first four doubles double as
   a planar sector. */
typedef struct TSECTOR {
    double from;
    double to;
    T3DVECF apex;
    T3DVECF dirFrom;
    T3DVECF dirTo;
    double length;
} TSECTOR;

FLAT_RECORD_LAYOUT(sizeof(T2DVECF) == 16);
FLAT_RECORD_LAYOUT(sizeof(T3DVECF) == 24);
FLAT_RECORD_LAYOUT(sizeof(T3DMESH) == 24 && offsetof(T3DMESH, vertexCount) == 8 &&
                   offsetof(T3DMESH, triangles) == 12 && offsetof(T3DMESH, triangleCount) == 20);
FLAT_RECORD_LAYOUT(sizeof(T2DPOLY) == 12 && offsetof(T2DPOLY, count) == 8);
FLAT_RECORD_LAYOUT(sizeof(T3DPOLY) == 12 && offsetof(T3DPOLY, count) == 8);
FLAT_RECORD_LAYOUT(sizeof(T2DPOLYLIST) == 12 && offsetof(T2DPOLYLIST, count) == 8);
FLAT_RECORD_LAYOUT(sizeof(T3DPOLYLIST) == 12 && offsetof(T3DPOLYLIST, count) == 8);
FLAT_RECORD_LAYOUT(sizeof(T2DPSLG) == 24 && offsetof(T2DPSLG, pointCount) == 8 &&
                   offsetof(T2DPSLG, pairs) == 12 && offsetof(T2DPSLG, segmentCount) == 20);
FLAT_RECORD_LAYOUT(sizeof(T3DPSLG) == 24 && offsetof(T3DPSLG, pairs) == 12);
FLAT_RECORD_LAYOUT(sizeof(T3DSGM) == 48);
FLAT_RECORD_LAYOUT(sizeof(T3DSGMLIST) == 12 && offsetof(T3DSGMLIST, count) == 8);
FLAT_RECORD_LAYOUT(sizeof(TIDXLIST) == 16 && sizeof(TIDXLISTS) == 16);
FLAT_RECORD_LAYOUT(sizeof(TSECTOR) == 96);
