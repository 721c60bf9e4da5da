/*
 * Collects named streams and lays them out as a compound document, a small file system within one
 * file of 512-byte sectors. write() sends big streams straight to the file and gathers small ones
 * in memory. close() then plans the remaining parts, builds them as one block behind the big
 * streams, writes the header last and, when a target path was given, moves the temporary file into
 * its place. Sector numbers tie the steps together: mBigSectors counts the sectors already used,
 * and the tables point at starts taken from the layout. Failures are remembered and make close()
 * return false.
 */
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include "compoundDocFormat.h"
#include "qx/bulkIo.h"
#include "qx/compoundDoc.h"
#include "qx/replaceFile.h"

namespace qx {

using namespace cfb;

namespace {

constexpr uint32_t kSector = 512;
constexpr uint32_t kPerSector = kSector / 4;
constexpr unsigned char kZeros[kSector] = {};

// Rounds up: 513 bytes need 2 sectors of 512, and 0 bytes need none.
uint32_t sectorsFor(uint64_t bytes, uint32_t unit) { return static_cast<uint32_t>((bytes + unit - 1) / unit); }

// The sibling order of the format: a shorter name comes first whatever its letters, so "Z"
// precedes "AA", and equal lengths compare by upper-cased units. Readers walk the tree by this
// order, so with a plain alphabetical sort they would miss entries.
bool nameLess(const qx::string& a, const qx::string& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = upperUnit(a[i]), y = upperUnit(b[i]);
        if (x != y) return x < y;
    }
    return false;
}

bool sameName(const qx::string& a, const qx::string& b) { return !nameLess(a, b) && !nameLess(b, a); }

// The directory is a red-black tree. Built from the sorted names by halving, every leaf sits on
// one of the two deepest levels; colouring the nodes of the incomplete last level red keeps the
// black height equal on every path.
struct treeNode { uint32_t left = kNoStream, right = kNoStream; bool red = false; };

// Links the names in [lo, hi) under their middle one and returns its stream index, or kNoStream
// for an empty range. nodes is indexed by stream, not by sorted position, and must already hold a
// slot for each stream.
uint32_t buildTree(const std::vector<uint32_t>& sorted, size_t lo, size_t hi, unsigned depth, unsigned fullLevels,
                   std::vector<treeNode>& nodes) {
    if (lo >= hi) return kNoStream;
    size_t mid = lo + (hi - lo) / 2;
    uint32_t id = sorted[mid];
    // With 5 names fullLevels is 2: the top and its two children are black and the two nodes at
    // depth 2 are red. With 3 names the last level is complete and no node is red.
    nodes[id].red = depth >= fullLevels;
    nodes[id].left = buildTree(sorted, lo, mid, depth + 1, fullLevels, nodes);
    nodes[id].right = buildTree(sorted, mid + 1, hi, depth + 1, fullLevels, nodes);
    return id;
}

} // namespace

// Where everything after the big streams goes, in file order: mini stream, mini FAT,
// directory, FAT, DIFAT.
struct compoundDocWriter::layout {
    // Starts are sector numbers that do not count the header, so sector 0 begins at byte 512 of
    // the file.
    uint32_t miniStreamStart, miniStreamSectors, miniFatStart, miniFatSectors, dirStart, dirSectors;
    uint32_t fatStart, fatSectors, difatStart, difatSectors;
    uint64_t miniSectors, total;
};

namespace {

// Entries of one chain each: count links from first on.
void chain(std::vector<uint32_t>& table, uint32_t first, uint32_t count) {
    // For first 5 and count 3 this sets table[5] = 6, table[6] = 7 and table[7] = kEndOfChain. A
    // count of 0 touches nothing, so callers need no test for empty runs.
    for (uint32_t k = 0; k < count; ++k) table[first + k] = k + 1 < count ? first + k + 1 : kEndOfChain;
}

void putTable(unsigned char* at, const std::vector<uint32_t>& table) {
    for (size_t e = 0; e < table.size(); ++e) put32(at + 4 * e, table[e]);
}

} // namespace

compoundDocWriter::compoundDocWriter(const qx::file& target) : mTarget(target) {}

// The file stays the caller's: it must outlive this writer, and close() neither closes nor renames
// it.
compoundDocWriter::compoundDocWriter(temporaryFile& into) : mInto(&into) {}

compoundDocWriter::~compoundDocWriter() { dropTemp(); }

void compoundDocWriter::dropTemp() {
    // The descriptor is borrowed from a temporaryFile, so it is only forgotten here, not closed.
    mFd = -1;
    mTemp.reset();
}

void compoundDocWriter::fail(int error) {
    mFailed = true;
    // The first error number is kept, as later failures may just follow from it. A failure with
    // number 0 still leaves room for a later number.
    if (mError == 0) mError = error;
}

bool compoundDocWriter::openTemp() {
    // Both the first big stream and close() come here; later calls reuse the open descriptor.
    if (mFd >= 0) return true;
    if (mFailed) return false;
    if (mInto) {
        mFd = mInto->fd();
        if (mFd < 0) fail(mInto->error());
        return mFd >= 0;
    }
    if (mTarget.empty()) return false;
    // A fresh name, created exclusively: a fixed one could be a file of its own (removed to
    // make room, it was lost) or a second name of another file (written over).
    mTemp = std::make_unique<temporaryFile>(mTarget, 0666);
    mFd = mTemp->fd();
    if (mFd < 0) {
        fail(mTemp->error());
        mTemp.reset();
    }
    return mFd >= 0;
}

bool compoundDocWriter::putBytes(uint64_t offset, const void* data, size_t length) {
    // Cleared first, so that a failure which sets no number is not reported with a stale one.
    errno = 0;
    if (writeAtFully(mFd, offset, data, length)) return true;
    fail(errno);
    return false;
}

// True means the stream was accepted, not that it reached the disk: a failed disk write shows only
// in the result of close(). False leaves the writer as it was, so other streams can still follow.
bool compoundDocWriter::write(const qx::string& name, const void* data, size_t length) {
    if (mClosed || name.empty() || name.size() > kMaxNameChars) return false;
    if (name.find_first_of(u"/\\:!") != qx::string::npos || name.find(u'\0') != qx::string::npos) return false;
    if (length && !data) return false;
    // Version 3 sizes are 32 bits wide.
    if (length > 0xFFFFFFFFull) return false;
    for (const auto& s : mStreams)
        if (sameName(s.name, name)) return false;
    // An empty stream keeps kEndOfChain as its start, because it owns no sector.
    entry e{name, static_cast<uint32_t>(length), kEndOfChain};
    if (length >= kMiniCutoff) {
        // Big streams lie one after the other behind the header, in the order written.
        const uint32_t count = sectorsFor(length, kSector);
        // Sector numbers from kMaxRegular on have special meanings in the FAT, so no stream may
        // reach them.
        if (uint64_t(mBigSectors) + count >= kMaxRegular) {
            mFailed = true;
        } else if (openTemp()) {
            // The header takes the first 512 bytes, so sector 2 begins at byte 1536.
            const uint64_t at = kSector + uint64_t(mBigSectors) * kSector;
            // Zeros fill the last sector: 5000 bytes take 10 sectors, or 5120 bytes, and need 120
            // zeros. The rest is always below one sector, so kZeros is long enough.
            if (!putBytes(at, data, length) || !putBytes(at + length, kZeros, uint64_t(count) * kSector - length))
                mFailed = true;
            e.start = mBigSectors;
            mBigSectors += count;
        }
    } else if (length) {
        // The mini stream is padded after each addition, so this division is exact. With mini
        // sectors of 64 bytes, a first stream of 100 bytes fills two of them and the next one
        // starts at 2.
        e.start = static_cast<uint32_t>(mMiniStream.size() / kMiniSectorSize);
        const auto* p = static_cast<const unsigned char*>(data);
        mMiniStream.insert(mMiniStream.end(), p, p + length);
        mMiniStream.resize(uint64_t(sectorsFor(mMiniStream.size(), kMiniSectorSize)) * kMiniSectorSize, 0);
    }
    mStreams.push_back(std::move(e));
    return true;
}

// Everything after the big streams, and the header.
bool compoundDocWriter::planLayout(uint32_t bigSectors, uint64_t miniSectors, uint32_t streams, layout& l) {
    l.miniSectors = miniSectors;
    l.miniStreamSectors = sectorsFor(miniSectors * kMiniSectorSize, kSector);
    l.miniFatSectors = sectorsFor(miniSectors, kPerSector);
    l.dirSectors = sectorsFor(uint64_t(streams + 1) * kEntrySize, kSector);
    const uint64_t body = uint64_t(bigSectors) + l.miniStreamSectors + l.miniFatSectors + l.dirSectors;
    uint64_t fatSectors = 0, difatSectors = 0;
    // The FAT must also describe its own sectors and those of the DIFAT, so their counts are
    // raised until they agree. A body of 128 sectors first needs 1 FAT sector; that makes 129,
    // which needs 2; with 130 in all, 2 still suffice and the loop ends.
    for (;;) {
        uint64_t need = sectorsFor(body + fatSectors + difatSectors, kPerSector);
        // The header lists the first kHeaderDifat FAT sectors. Each DIFAT sector lists 127 more,
        // its last slot being the link to the next one.
        uint64_t difat = need > kHeaderDifat ? sectorsFor(need - kHeaderDifat, kPerSector - 1) : 0;
        if (need == fatSectors && difat == difatSectors) break;
        fatSectors = std::max(fatSectors, need);
        difatSectors = difat;
    }
    l.total = body + fatSectors + difatSectors;
    // Checked before the counts are narrowed to 32 bits and before the starts are summed up below.
    if (l.total >= kMaxRegular) return false;
    l.fatSectors = static_cast<uint32_t>(fatSectors);
    l.difatSectors = static_cast<uint32_t>(difatSectors);
    l.miniStreamStart = bigSectors;
    l.miniFatStart = l.miniStreamStart + l.miniStreamSectors;
    l.dirStart = l.miniFatStart + l.miniFatSectors;
    l.fatStart = l.dirStart + l.dirSectors;
    l.difatStart = l.fatStart + l.fatSectors;
    return true;
}

bool compoundDocWriter::writeTables() {
    layout l;
    if (!planLayout(mBigSectors, mMiniStream.size() / kMiniSectorSize, static_cast<uint32_t>(mStreams.size()), l))
        return false;
    std::vector<unsigned char> tail;
    try {
        tail.assign((l.total - mBigSectors) * kSector, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Turns a sector number of the file into its place in tail, which begins at sector
    // mBigSectors. Numbers below that belong to big streams and must not be passed.
    auto sector = [&](uint64_t id) { return tail.data() + (id - mBigSectors) * kSector; };
    std::copy(mMiniStream.begin(), mMiniStream.end(), sector(l.miniStreamStart));
    putTables(l, sector(l.fatStart), sector(l.miniFatStart));
    putDirectory(l, sector(l.dirStart));
    unsigned char h[kSector] = {};
    // Without DIFAT sectors the last argument points just past the tail; putHeader then never
    // writes through it.
    putHeader(l, h, sector(l.difatStart));
    return putBytes(kSector + uint64_t(mBigSectors) * kSector, tail.data(), tail.size()) && putBytes(0, h, kSector);
}

// FAT: every run is one contiguous chain; the mini FAT likewise.
void compoundDocWriter::putTables(const layout& l, unsigned char* fatAt, unsigned char* miniFatAt) const {
    // The table fills whole sectors, so its slots beyond the last sector of the file stay kFree.
    std::vector<uint32_t> fat(uint64_t(l.fatSectors) * kPerSector, kFree);
    std::vector<uint32_t> miniFat(uint64_t(l.miniFatSectors) * kPerSector, kFree);
    for (const entry& e : mStreams) {
        // The test must match the one in write(): it decides whether start is a sector number or a
        // mini sector number.
        if (e.size >= kMiniCutoff) chain(fat, e.start, sectorsFor(e.size, kSector));
        else if (e.size) chain(miniFat, e.start, sectorsFor(e.size, kMiniSectorSize));
    }
    chain(fat, l.miniStreamStart, l.miniStreamSectors);
    chain(fat, l.miniFatStart, l.miniFatSectors);
    chain(fat, l.dirStart, l.dirSectors);
    // FAT and DIFAT sectors form no chain in the FAT; they carry marks of their own and are found
    // through the header.
    std::fill_n(fat.begin() + l.fatStart, l.fatSectors, kFatSector);
    std::fill_n(fat.begin() + l.difatStart, l.difatSectors, kDifatSector);
    putTable(fatAt, fat);
    putTable(miniFatAt, miniFat);
}

// Directory: the root entry, then one entry per stream; unused slots stay empty.
void compoundDocWriter::putDirectory(const layout& l, unsigned char* dir) const {
    const uint32_t n = static_cast<uint32_t>(mStreams.size());
    std::vector<uint32_t> sorted(n);
    for (uint32_t i = 0; i < n; ++i) sorted[i] = i;
    std::sort(sorted.begin(), sorted.end(), [&](uint32_t a, uint32_t b) { return nameLess(mStreams[a].name, mStreams[b].name); });
    // Counts the levels that n names fill completely: 5 names fill 2 (1 + 2), and the other 2
    // names go to the incomplete third.
    unsigned fullLevels = 0;
    while ((uint64_t(1) << (fullLevels + 1)) - 1 <= n) ++fullLevels;
    std::vector<treeNode> nodes(n);
    const uint32_t top = buildTree(sorted, 0, n, 0, fullLevels, nodes);
    auto dirEntry = [&](uint32_t id) { return dir + uint64_t(id) * kEntrySize; };
    // Unused slots get these links too, since the zeros of the buffer would point at entry 0, the
    // root.
    for (uint32_t id = 0; id < l.dirSectors * (kSector / kEntrySize); ++id) {
        unsigned char* e = dirEntry(id);
        put32(e + ent::left, kNoStream);
        put32(e + ent::right, kNoStream);
        put32(e + ent::child, kNoStream);
    }
    auto fill = [&](uint32_t id, const qx::string& name, uint8_t type, bool red, uint32_t first, uint32_t size) {
        unsigned char* e = dirEntry(id);
        for (size_t k = 0; k < name.size(); ++k) put16(e + ent::name + 2 * k, name[k]);
        // The length is in bytes and includes the terminator, which the zeroed buffer already
        // supplies: "Root Entry" has 10 units and gives 22.
        put16(e + ent::nameLength, static_cast<uint16_t>((name.size() + 1) * 2));
        e[ent::type] = type;
        e[ent::color] = red ? 0 : 1;
        put32(e + ent::start, first);
        put32(e + ent::size, size);
    };
    // The root's start and size describe the mini stream, as it has no other entry.
    fill(0, u"Root Entry", kRoot, false, l.miniSectors ? l.miniStreamStart : kEndOfChain,
         static_cast<uint32_t>(l.miniSectors * kMiniSectorSize));
    for (uint32_t i = 0; i < n; ++i) {
        fill(i + 1, mStreams[i].name, kStream, nodes[i].red, mStreams[i].start, mStreams[i].size);
        // Entry 0 is the root, so stream i is entry i + 1 and tree links shift by one as well.
        put32(dirEntry(i + 1) + ent::left, nodes[i].left == kNoStream ? kNoStream : nodes[i].left + 1);
        put32(dirEntry(i + 1) + ent::right, nodes[i].right == kNoStream ? kNoStream : nodes[i].right + 1);
    }
    if (top != kNoStream) put32(dirEntry(0) + ent::child, top + 1);
}

// The header and the DIFAT sectors (which follow one another from difat on).
void compoundDocWriter::putHeader(const layout& l, unsigned char* h, unsigned char* difat) {
    std::copy(std::begin(kSignature), std::end(kSignature), h);
    put16(h + hdr::minorVersion, 0x003E);
    put16(h + hdr::majorVersion, 3);
    put16(h + hdr::byteOrder, 0xFFFE);
    // Sizes are given as powers of two: 9 stands for 512-byte sectors and 6 for 64-byte mini
    // sectors. They must agree with kSector and kMiniSectorSize.
    put16(h + hdr::sectorShift, 9);
    put16(h + hdr::miniShift, 6);
    put32(h + hdr::fatSectorCount, l.fatSectors);
    put32(h + hdr::firstDirSector, l.dirStart);
    put32(h + hdr::miniCutoff, kMiniCutoff);
    put32(h + hdr::firstMiniFat, l.miniFatSectors ? l.miniFatStart : kEndOfChain);
    put32(h + hdr::miniFatCount, l.miniFatSectors);
    put32(h + hdr::firstDifat, l.difatSectors ? l.difatStart : kEndOfChain);
    put32(h + hdr::difatCount, l.difatSectors);
    for (uint32_t k = 0; k < kHeaderDifat; ++k) put32(h + hdr::difat + 4 * k, k < l.fatSectors ? l.fatStart + k : kFree);
    for (uint32_t d = 0; d < l.difatSectors; ++d) {
        unsigned char* s = difat + uint64_t(d) * kSector;
        for (uint32_t e = 0; e < kPerSector - 1; ++e) {
            // The header's list comes first. With its 109 slots, the first slot of the second
            // DIFAT sector is FAT sector 109 + 127 = 236.
            uint64_t k = kHeaderDifat + uint64_t(d) * (kPerSector - 1) + e;
            put32(s + 4 * e, k < l.fatSectors ? l.fatStart + static_cast<uint32_t>(k) : kFree);
        }
        put32(s + 4 * (kPerSector - 1), d + 1 < l.difatSectors ? l.difatStart + d + 1 : kEndOfChain);
    }
}

bool compoundDocWriter::close() {
    if (mClosed) return false;
    mClosed = true;
    // openTemp() is needed here too: without a big stream no file has been opened yet.
    if (!openTemp() || mFailed || !writeTables()) {
        dropTemp();
        return false;
    }
    // A file system may refuse the space only at the sync or the close (a quota, a network
    // share): each call's error number counts.
    if (::fsync(mFd) != 0) fail(errno);
    // Forgotten before the temporaryFile closes it, so that no later call uses a closed
    // descriptor.
    mFd = -1;
    if (mInto) return !mFailed;
    if (!mTemp->close()) fail(mTemp->error());
    if (mFailed || !mTemp->replaceTarget()) {
        // A target that is no regular file is refused without an error number.
        fail(mTemp->error());
        mTemp.reset();
        return false;
    }
    mTemp.reset();
    return true;
}

} // namespace qx
