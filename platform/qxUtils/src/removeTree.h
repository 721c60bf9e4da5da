// Removing a folder tree, shared by ordinary removals and the ending-signal handler: it takes no
// memory of its own and calls only what a signal handler may call.
#pragma once
#include "treeWalk.h"

namespace qx::detail {

// Removes the entry name (a single name) in the folder descriptor folder and, for a folder,
// everything in it; false with errno at the first failure, the rest removed as far as possible.
bool removeTreeAt(int folder, const char* name, treeLevels& room);

} // namespace qx::detail
