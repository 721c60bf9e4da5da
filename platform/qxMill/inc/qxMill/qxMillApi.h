/*
 * Marks the milling library's symbols as exported, even under hidden default visibility.
 */
#pragma once
#define QXMILL_API __attribute__((visibility("default")))
