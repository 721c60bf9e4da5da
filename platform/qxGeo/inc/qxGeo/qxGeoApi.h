// Export macro of the geometry library.
#pragma once
#define QXGEO_API __attribute__((visibility("default")))
