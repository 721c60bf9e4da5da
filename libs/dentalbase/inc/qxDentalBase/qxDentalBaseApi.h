/*
 * Gives marked symbols default visibility, so other modules can link them.
 */
#pragma once
#define QXDENTALBASE_API __attribute__((visibility("default")))
