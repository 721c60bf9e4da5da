// Parses kept with the bytes they were made from. A caller that reads one file again and again
// (a script reading an INI one key at a time, the viewer job file rewritten for every job) still
// reads the bytes every time, which is cheap, and parses them only when they differ from the
// kept ones: any other writer changes the bytes, so a kept parse is never stale.
#pragma once
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace qx {

// Key: what names the file (with ==); Parse: a handle to the parse (a shared or reference-counted
// pointer), empty when default-made. Not locked: callers sharing one memo between threads lock
// around it.
template <class Key, class Parse>
class bytesMemo {
public:
    explicit bytesMemo(size_t capacity) : mCapacity(capacity) {}

    // The parse kept for key when it was made from exactly these bytes, else an empty Parse.
    // A found parse becomes the most recent.
    Parse find(const Key& key, const unsigned char* bytes, size_t size) {
        for (auto it = mKept.begin(); it != mKept.end(); ++it) {
            if (!(it->key == key) || it->bytes.size() != size || !std::equal(bytes, bytes + size, it->bytes.begin()))
                continue;
            std::rotate(mKept.begin(), it, it + 1);
            return mKept.front().parse;
        }
        return Parse();
    }

    // Keeps parse as made from bytes, in place of anything kept for key; the least recent goes
    // when the memo is full.
    void keep(const Key& key, std::vector<unsigned char> bytes, Parse parse) {
        forget(key);
        if (mCapacity == 0) return;
        mKept.insert(mKept.begin(), entry{key, std::move(bytes), std::move(parse)});
        if (mKept.size() > mCapacity) mKept.pop_back();
    }

    // For a parse taken away to be changed: until it is kept again it no longer matches its file.
    void forget(const Key& key) {
        std::erase_if(mKept, [&](const entry& e) { return e.key == key; });
    }

private:
    struct entry {
        Key key;
        std::vector<unsigned char> bytes;
        Parse parse;
    };
    size_t mCapacity;
    std::vector<entry> mKept;
};

} // namespace qx
