/*
 * Symbol visibility marks: exported from the shared library or kept inside it.
 */
#pragma once
#define QXCOMPUTE_API __attribute__((visibility("default")))
#define QXCOMPUTE_HIDDEN __attribute__((visibility("hidden")))
