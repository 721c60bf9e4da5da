/*
 * Gives the declarations it marks default symbol visibility, so they stay exported when the build
 * hides symbols.
 */
#pragma once
#define QXAPPBASE_API __attribute__((visibility("default")))
