/*
 * Keeps marked symbols exported when a build hides symbols by default.
 */
#pragma once
#define QXDENTAL_API __attribute__((visibility("default")))
