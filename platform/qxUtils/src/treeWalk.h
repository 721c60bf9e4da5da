// The walk through a folder tree that removals and copies share: each level is opened from the one
// above without following links and checked against what was seen there; the walk holds one
// folder open and climbs back through "..", checked against the folder it came down from. It
// lists with getdents64 into a buffer of its own and keeps per level only what the folder was and
// where its listing stands, so neither the stack nor the open descriptors grow with the depth. It
// takes no memory of its own and calls only what a signal handler may call.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>
#include <cstddef>
#include <vector>

namespace qx::detail {

// One folder on the way down: what it was when entered, and where its listing goes on.
struct treeLevel {
    dev_t dev;
    ino_t ino;
    off_t next;        // the listing's place in this folder
    off_t entry;       // the folder below, as listed here ...
    off_t afterEntry;  // ... and just after it
    bool changed;      // an entry went since this folder was entered: the listing goes on at the
                       // folder below when the walk comes back, past it otherwise
    bool again;        // at its end, the listing starts once more from the beginning
};

// Room for the levels of one walk. grow, when given, makes more (never in a signal handler);
// without it, a tree deeper than capacity is left from that depth down.
struct treeLevels {
    treeLevel* levels;
    size_t capacity;
    bool (*grow)(treeLevels&);
    void* owner;
};

// Room that grows with the depth, for walks outside signal handlers.
class growingLevels {
public:
    growingLevels();
    growingLevels(const growingLevels&) = delete;
    growingLevels& operator=(const growingLevels&) = delete;
    treeLevels& room() { return mRoom; }

private:
    std::vector<treeLevel> mLevels;
    treeLevels mRoom;
};

// A record of the listing: the offset of the next one, its type (DT_*) and name.
struct listedEntry {
    off_t next;
    unsigned char type;
    const char* name;
};

bool isDotOrDotDot(const char* name);

class treeWalk {
public:
    treeWalk(treeLevels& room, bool listTwice) : mRoom(room), mListTwice(listTwice) {}
    virtual ~treeWalk();
    treeWalk(const treeWalk&) = delete;
    treeWalk& operator=(const treeWalk&) = delete;

protected:
    // Walks the folder name of top ("." for top itself), which st describes. False when the
    // walk could not begin there or did not end where it began (see strayed).
    bool walk(int top, const char* name, const struct stat& st);

    // Each entry listed but "." and ".."; true when the walk went down into it (enter).
    virtual bool visit(const listedEntry& e, off_t at) = 0;
    // Back in the folder above, after the walk left one.
    virtual void climbed() {}
    // The walk left the folder it began in.
    virtual void leftTop() {}

    // Into the folder e of the current one, which st describes, as listed at offset at.
    bool enter(const listedEntry& e, off_t at, const struct stat& st);
    treeLevel& here() { return mRoom.levels[mDepth - 1]; }
    size_t depth() const { return mDepth; }
    int fd() const { return mFd; }
    // Keeps the first error met.
    void failed(int error) {
        if (mError == 0) mError = error;
    }
    int error() const { return mError; }
    // The way up led elsewhere than the way down (a folder moved meanwhile): the walk stopped.
    bool strayed() const { return mStrayed; }

private:
    bool down(int at, const char* name, const struct stat& st);
    void listSome();
    void listAfresh();
    void up();

    alignas(8) char mBuffer[4096];
    treeLevels& mRoom;
    const bool mListTwice;
    int mTop = -1;
    const char* mName = nullptr;
    int mFd = -1;
    int mError = 0;
    size_t mDepth = 0;
    bool mStrayed = false;
};

} // namespace qx::detail
