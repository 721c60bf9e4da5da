// Inside a computation a failing check throws its code as an int: the one
// handler at the flat boundary returns it.
#pragma once

#include "qxUndercutDecomposition/ucApi.h"

constexpr int codeOf(ucStatus::division c) { return int(c); }
constexpr int codeOf(ucStatus::optimisation c) { return int(c); }

[[noreturn]] inline void fail(ucStatus::division c) { throw codeOf(c); }
[[noreturn]] inline void fail(ucStatus::optimisation c) { throw codeOf(c); }
