/*
 * Reads a compound-document container from a file, a descriptor or memory and hands out the root's
 * streams by name. The constructors do the whole parse, in the order header, FAT, directory, mini
 * stream, stream chains, because each step needs what the earlier ones loaded; a failed step
 * leaves the reader invalid. One walker for regular sectors is shared by these steps, so that
 * chains of different kinds cannot claim the same sector. Afterwards read() follows the chains
 * stored by the parse: small streams are copied from the mini stream held in memory, larger ones
 * are read from the source on demand.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <new>
#include "compoundDocFormat.h"
#include "qx/bulkIo.h"
#include "qx/compoundDoc.h"

namespace qx {

using namespace cfb;

// Every sector (and mini sector) belongs to at most one chain; a second visit is a cycle or an
// overlap, either way a broken file.
class compoundDocReader::chainWalker {
public:
    // The table is held by reference: it must be loaded before the walker is made and stay
    // unchanged while the walker is in use. limit is the number of sectors that exist, which can
    // differ from the number of table entries.
    chainWalker(const std::vector<uint32_t>& table, size_t limit) : mTable(table), mUsed(limit, false) {}
    // Follows the chain from first for exactly count links; false on any bad or repeated link or
    // when the chain ends early or runs on.
    bool walk(uint32_t first, uint64_t count, std::vector<uint32_t>& out) {
        out.clear();
        uint32_t id = first;
        for (uint64_t k = 0; k < count; ++k) {
            if (!claim(id)) return false;
            out.push_back(id);
            id = mTable[id];
        }
        // After count links the next one must be the end marker. With count 0 first is not looked
        // at, so an empty stream may carry any start value.
        return id == kEndOfChain || count == 0;
    }
    // Follows the chain to its end; false as above.
    bool walkToEnd(uint32_t first, std::vector<uint32_t>& out) {
        out.clear();
        // A cyclic table cannot loop for ever: each step claims a new sector, and the first
        // repeated one fails.
        for (uint32_t id = first; id != kEndOfChain; id = mTable[id]) {
            if (!claim(id)) return false;
            out.push_back(id);
        }
        return true;
    }
    // Both bounds count: mUsed ends with the sectors present, mTable with the entries loaded, and
    // the walks index mTable with id right after. Marks of a failed walk stay set, as the parse is
    // given up then.
    bool claim(uint32_t id) {
        if (id >= mUsed.size() || id >= mTable.size() || mUsed[id]) return false;
        mUsed[id] = true;
        return true;
    }

private:
    const std::vector<uint32_t>& mTable;
    std::vector<bool> mUsed;
};

// Working data of a single parse; what read() needs later is kept in the reader's members instead.
struct compoundDocReader::parsed {
    unsigned char header[512];
    uint16_t major = 0;
    uint64_t sectorCount = 0;
    std::vector<bool> tableSectors;  // the FAT's and the DIFAT's own sectors
    std::vector<unsigned char> dir;
    std::vector<uint32_t> streamIds; // the root's streams, in directory order
    uint64_t miniStreamSize = 0;
};

namespace {

// Rounds up: 200 bytes in units of 64 give (200 + 63) / 64 = 4, and 0 bytes give 0.
uint64_t unitsFor(uint64_t bytes, uint32_t unit) { return (bytes + unit - 1) / unit; }

bool sameName(const qx::string& a, const qx::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperUnit(a[i]) != upperUnit(b[i])) return false;
    return true;
}

uint64_t sizeOf(const unsigned char* e, uint16_t major) {
    const uint64_t lo = get32(e + ent::size), hi = get32(e + ent::size + 4);
    return major == 3 ? lo : (hi << 32 | lo); // version 3 writers may leave garbage in the high half
}

// The stored length is in bytes and includes the closing zero: a name of two characters has length
// 6, with the zero at offset 4. A zero inside the name makes it invalid.
bool nameOf(const unsigned char* e, qx::string& name) {
    const uint16_t len = get16(e + ent::nameLength);
    if (len < 2 || len > 64 || len % 2 || get16(e + ent::name + len - 2) != 0) return false;
    name.clear();
    for (uint16_t k = 0; k + 2 < len; k += 2) name.push_back(static_cast<char16_t>(get16(e + ent::name + k)));
    return name.find(char16_t(0)) == qx::string::npos;
}

} // namespace

compoundDocReader::compoundDocReader(const qx::file& source) {
    try {
        uint64_t size = 0;
        mFd = openRegularToRead(source.utf8(), size);
        if (mFd < 0) return;
        parse(size);
    } catch (const qx::exception&) {
        mValid = false;
    } catch (const std::bad_alloc&) {
        mValid = false;
    }
}

compoundDocReader::compoundDocReader(int fd) {
    try {
        // A duplicate is kept, so the caller's descriptor remains the caller's to close. The file
        // position they share does not matter, since readAt passes its own offsets.
        mFd = fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        struct stat st;
        if (mFd < 0 || ::fstat(mFd, &st) != 0 || !S_ISREG(st.st_mode)) return;
        parse(static_cast<uint64_t>(st.st_size));
    } catch (const qx::exception&) {
        mValid = false;
    } catch (const std::bad_alloc&) {
        mValid = false;
    }
}

compoundDocReader::compoundDocReader(const void* bytes, size_t length) {
    try {
        if (!bytes) return;
        const auto* p = static_cast<const unsigned char*>(bytes);
        mBytes.assign(p, p + length);
        parse(length);
    } catch (const std::bad_alloc&) {
        mValid = false;
    }
}

compoundDocReader::~compoundDocReader() {
    if (mFd >= 0) ::close(mFd);
}

bool compoundDocReader::readAt(uint64_t offset, void* dst, size_t n) const {
    if (mFd < 0) {
        // Compared by subtraction, as offset + n could wrap around.
        if (offset > mBytes.size() || n > mBytes.size() - offset) return false;
        std::copy_n(mBytes.data() + offset, n, static_cast<unsigned char*>(dst));
        return true;
    }
    return readAtFully(mFd, offset, dst, n);
}

bool compoundDocReader::readSectors(const std::vector<uint32_t>& chain, uint64_t limit, unsigned char* dst) const {
    const uint32_t ss = mSectorSize;
    uint64_t done = 0;
    for (size_t i = 0; i < chain.size() && done < limit;) {
        // Neighbouring sectors are joined into one read. With 512-byte sectors, the chain 5, 6, 7,
        // 10 takes two: 1536 bytes at offset 3072, then 512 at 5632. limit shortens the last read
        // where the data ends inside a sector.
        size_t j = i + 1;
        while (j < chain.size() && chain[j] == chain[j - 1] + 1) ++j;
        const uint64_t n = std::min<uint64_t>(uint64_t(j - i) * ss, limit - done);
        if (!readAt((uint64_t(chain[i]) + 1) * ss, dst + done, static_cast<size_t>(n))) return false;
        done += n;
        i = j;
    }
    return true;
}

void compoundDocReader::parse(uint64_t length) {
    mValid = false;
    parsed p;
    if (!readHeader(length, p) || !readFat(p)) return;
    chainWalker regular(mFat, p.sectorCount);
    // The tables' own sectors are claimed first, so a directory or stream chain that runs into one
    // of them is refused.
    for (uint32_t k = 0; k < p.sectorCount; ++k)
        if (p.tableSectors[k]) regular.claim(k);
    if (!readDirectory(p, regular) || !readMini(p, regular)) return;
    // Made only now, because readMini fills mMiniFat and readDirectory finds the mini stream's
    // size.
    chainWalker mini(mMiniFat, unitsFor(p.miniStreamSize, kMiniSectorSize));
    mValid = readStreams(p, regular, mini);
}

bool compoundDocReader::readHeader(uint64_t length, parsed& p) {
    const unsigned char* h = p.header;
    if (length < sizeof p.header || !readAt(0, p.header, sizeof p.header)) return false;
    if (!std::equal(std::begin(kSignature), std::end(kSignature), h)) return false;
    const uint16_t major = get16(h + hdr::majorVersion), shift = get16(h + hdr::sectorShift);
    // The sector size follows from the version: 1 << 9 = 512 bytes for 3, 1 << 12 = 4096 for 4.
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) return false;
    if (get16(h + hdr::byteOrder) != 0xFFFE || get16(h + hdr::miniShift) != 6) return false;
    if (get32(h + hdr::miniCutoff) != kMiniCutoff) return false;
    if (major == 3 && get32(h + hdr::dirSectorCount) != 0) return false;
    p.major = major;
    mSectorSize = 1u << shift;
    const uint32_t ss = mSectorSize;
    if (length < ss) return false;
    // Sector i starts at (i + 1) * ss. Writers fill the last sector, so a file that ends inside
    // one has been cut short.
    if ((length - ss) % ss != 0) return false;
    // The header takes up the first sector's room and is not counted: 2048 bytes with 512-byte
    // sectors give 3.
    p.sectorCount = (length - ss) / ss;
    return p.sectorCount < kMaxRegular;
}

// A chain's sectors read whole, as 32-bit table entries appended to table.
bool compoundDocReader::readTable(const std::vector<uint32_t>& ids, std::vector<uint32_t>& table) const {
    std::vector<unsigned char> raw(ids.size() * mSectorSize);
    if (!readSectors(ids, raw.size(), raw.data())) return false;
    table.reserve(table.size() + raw.size() / 4);
    for (size_t e = 0; e < raw.size(); e += 4) table.push_back(get32(raw.data() + e));
    return true;
}

// The FAT's own sectors: from the header, then the DIFAT chain; then the FAT itself.
bool compoundDocReader::readFat(parsed& p) {
    const unsigned char* h = p.header;
    const uint32_t ss = mSectorSize, perSector = ss / 4;
    const uint32_t fatCount = get32(h + hdr::fatSectorCount);
    // Bounds the lists below by the real file size before a count from the header is believed.
    if (fatCount > p.sectorCount) return false;
    std::vector<uint32_t> fatSectors;
    for (uint32_t k = 0; k < kHeaderDifat && fatSectors.size() < fatCount; ++k)
        fatSectors.push_back(get32(h + hdr::difat + 4 * k));
    p.tableSectors.assign(p.sectorCount, false);
    std::vector<unsigned char> s(ss);
    uint32_t difat = get32(h + hdr::firstDifat);
    const uint32_t difatCount = get32(h + hdr::difatCount);
    // Runs only if the header's 109 numbers are not enough. A 512-byte DIFAT sector holds 127
    // numbers and, in its last entry, the next DIFAT sector; for 200 FAT sectors one such sector
    // supplies the other 91. Finding a sector already marked means the chain loops.
    for (uint32_t d = 0; fatSectors.size() < fatCount; ++d) {
        if (d >= difatCount || difat >= p.sectorCount || p.tableSectors[difat]) return false;
        p.tableSectors[difat] = true;
        if (!readAt((uint64_t(difat) + 1) * ss, s.data(), ss)) return false;
        for (uint32_t e = 0; e + 1 < perSector && fatSectors.size() < fatCount; ++e)
            fatSectors.push_back(get32(s.data() + 4 * e));
        difat = get32(s.data() + 4 * (perSector - 1));
    }
    std::vector<bool> fatSeen(p.sectorCount, false);
    for (uint32_t id : fatSectors) {
        if (id >= p.sectorCount || fatSeen[id]) return false;
        fatSeen[id] = true;
        p.tableSectors[id] = true;
    }
    mFat.clear();
    return readTable(fatSectors, mFat);
}

// The directory's entries, and the root's streams: a binary tree below the root in which each
// entry may appear once.
bool compoundDocReader::readDirectory(parsed& p, chainWalker& regular) {
    const uint32_t ss = mSectorSize;
    std::vector<uint32_t> chain;
    if (!regular.walkToEnd(get32(p.header + hdr::firstDirSector), chain) || chain.empty()) return false;
    const uint64_t entryCount = uint64_t(chain.size()) * (ss / kEntrySize);
    p.dir.resize(chain.size() * ss);
    if (!readSectors(chain, p.dir.size(), p.dir.data())) return false;
    const unsigned char* root = p.dir.data();
    if (root[ent::type] != kRoot) return false;
    p.miniStreamSize = sizeOf(root, p.major);
    // Limits the memory readMini will take for the mini stream to the size of the file.
    if (p.miniStreamSize > p.sectorCount * ss) return false;

    std::vector<bool> entrySeen(entryCount, false);
    // The root counts as seen, so a link back to it fails like any other repeat.
    entrySeen[0] = true;
    std::vector<uint32_t> pending{get32(root + ent::child)};
    qx::string name;
    // An explicit stack instead of recursion: a tree degenerated into a long list does not deepen
    // the call stack.
    while (!pending.empty()) {
        const uint32_t id = pending.back();
        pending.pop_back();
        if (id == kNoStream) continue;
        if (id >= entryCount || entrySeen[id]) return false;
        entrySeen[id] = true;
        const unsigned char* e = p.dir.data() + uint64_t(id) * kEntrySize;
        if (e[ent::type] != kStream && e[ent::type] != kStorage) return false;
        if (!nameOf(e, name)) return false;
        // Storages are passed through for their siblings only; their child link is not followed,
        // so streams inside them are not listed.
        if (e[ent::type] == kStream) p.streamIds.push_back(id);
        pending.push_back(get32(e + ent::left));
        pending.push_back(get32(e + ent::right));
    }
    // The walk yields tree order; sorting by entry number restores directory order, which
    // streamNames() then shows.
    std::sort(p.streamIds.begin(), p.streamIds.end());
    return true;
}

// The mini stream (a regular chain of the root) and the mini FAT.
bool compoundDocReader::readMini(parsed& p, chainWalker& regular) {
    const uint32_t ss = mSectorSize;
    const unsigned char* root = p.dir.data();
    std::vector<uint32_t> miniChain;
    if (!regular.walk(get32(root + ent::start), unitsFor(p.miniStreamSize, ss), miniChain)) return false;
    std::vector<uint32_t> miniFatChain;
    if (!regular.walkToEnd(get32(p.header + hdr::firstMiniFat), miniFatChain)) return false;
    mMiniFat.clear();
    if (!readTable(miniFatChain, mMiniFat)) return false;
    // Whole sectors are kept, so the last mini sector can be copied in full even if the mini
    // stream's size ends inside it.
    mMiniStream.assign(miniChain.size() * ss, 0);
    return readSectors(miniChain, mMiniStream.size(), mMiniStream.data());
}

// Each stream's chain, in the mini stream below the cutoff; names must differ.
bool compoundDocReader::readStreams(const parsed& p, chainWalker& regular, chainWalker& mini) {
    mStreams.clear();
    for (uint32_t id : p.streamIds) {
        const unsigned char* e = p.dir.data() + uint64_t(id) * kEntrySize;
        stream st;
        // The result needs no check: readDirectory has already refused entries whose name does not
        // decode.
        nameOf(e, st.name);
        for (const auto& other : mStreams)
            if (sameName(other.name, st.name)) return false;
        st.size = sizeOf(e, p.major);
        st.start = get32(e + ent::start);
        if (st.size < kMiniCutoff) {
            if (!mini.walk(st.start, unitsFor(st.size, kMiniSectorSize), st.chain)) return false;
        } else {
            // Checked before the walk, so that read() never sizes its buffer beyond what the
            // file's sectors could hold.
            if (st.size > p.sectorCount * mSectorSize) return false;
            if (!regular.walk(st.start, unitsFor(st.size, mSectorSize), st.chain)) return false;
        }
        mStreams.push_back(std::move(st));
    }
    return true;
}

// Opens nothing: it reports how the parse in the constructor ended.
bool compoundDocReader::open() { return mValid; }

bool compoundDocReader::read(const qx::string& name, binaryBuffer& out) const {
    // Emptied first, so an unknown name or an invalid reader leaves no old content behind.
    out.clear();
    if (!mValid) return false;
    for (const auto& st : mStreams) {
        if (!sameName(st.name, name)) continue;
        out.reserve(static_cast<size_t>(st.size));
        out.resize(static_cast<size_t>(st.size));
        if (st.size >= kMiniCutoff) {
            if (!readSectors(st.chain, st.size, out.data())) { out.clear(); return false; }
            return true;
        }
        uint64_t done = 0;
        for (uint32_t id : st.chain) {
            const unsigned char* src = mMiniStream.data() + uint64_t(id) * kMiniSectorSize;
            // The last mini sector is usually used in part: a stream of 200 bytes copies 64, 64,
            // 64 and then 8.
            uint64_t n = std::min<uint64_t>(kMiniSectorSize, st.size - done);
            std::copy(src, src + n, out.data() + done);
            done += n;
        }
        return true;
    }
    return false;
}

std::vector<qx::string> compoundDocReader::streamNames() const {
    std::vector<qx::string> names;
    for (const auto& st : mStreams) names.push_back(st.name);
    return names;
}

// The descriptor stays open until the destructor, so read() still works after this call.
void compoundDocReader::close() {}

} // namespace qx
