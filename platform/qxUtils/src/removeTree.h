// The walk that removes a folder tree, shared by ordinary removals and the ending-signal handler:
// it takes no memory of its own and calls only what a signal handler may call.
#pragma once
#include <sys/types.h>
#include <cstddef>

namespace qx::detail {

// One folder on the way down: what it was when entered, and where its listing goes on.
struct treeLevel {
    dev_t dev;
    ino_t ino;
    off_t next;        // the listing's place in this folder
    off_t entry;       // the folder below, as listed here ...
    off_t afterEntry;  // ... and just after it
    bool removed;      // something went since this folder was entered
    bool pass;         // ... since its listing last began
};

// Room for the levels of one walk. grow, when given, makes more (never in a signal handler);
// without it, a tree deeper than capacity is left from that depth down.
struct treeLevels {
    treeLevel* levels;
    size_t capacity;
    bool (*grow)(treeLevels&);
    void* owner;
};

// Removes the entry name (a single name) in the folder descriptor folder and, for a folder,
// everything in it; false with errno at the first failure, the rest removed as far as possible.
bool removeTreeAt(int folder, const char* name, treeLevels& room);

} // namespace qx::detail
