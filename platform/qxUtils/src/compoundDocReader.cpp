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

namespace {

// Every sector (and mini sector) belongs to at most one chain; a second visit is a cycle or an
// overlap, either way a broken file.
class chainWalker {
public:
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
        return id == kEndOfChain || count == 0;
    }
    // Follows the chain to its end; false as above.
    bool walkToEnd(uint32_t first, std::vector<uint32_t>& out) {
        out.clear();
        for (uint32_t id = first; id != kEndOfChain; id = mTable[id]) {
            if (!claim(id)) return false;
            out.push_back(id);
        }
        return true;
    }
    bool claim(uint32_t id) {
        if (id >= mUsed.size() || id >= mTable.size() || mUsed[id]) return false;
        mUsed[id] = true;
        return true;
    }

private:
    const std::vector<uint32_t>& mTable;
    std::vector<bool> mUsed;
};

uint64_t unitsFor(uint64_t bytes, uint32_t unit) { return (bytes + unit - 1) / unit; }

bool sameName(const qx::string& a, const qx::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperUnit(a[i]) != upperUnit(b[i])) return false;
    return true;
}

} // namespace

compoundDocReader::compoundDocReader(const qx::file& source) {
    try {
        mFd = ::open(source.utf8().c_str(), O_RDONLY | O_CLOEXEC);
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
    unsigned char bytes[512];
    if (length < sizeof bytes || !readAt(0, bytes, sizeof bytes)) return;
    if (!std::equal(std::begin(kSignature), std::end(kSignature), bytes)) return;
    const uint16_t major = get16(bytes + hdr::majorVersion), shift = get16(bytes + hdr::sectorShift);
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) return;
    if (get16(bytes + hdr::byteOrder) != 0xFFFE || get16(bytes + hdr::miniShift) != 6) return;
    if (get32(bytes + hdr::miniCutoff) != kMiniCutoff) return;
    if (major == 3 && get32(bytes + hdr::dirSectorCount) != 0) return;
    mSectorSize = 1u << shift;
    const uint32_t ss = mSectorSize, perSector = ss / 4;
    if (length < ss) return;

    // Sector i starts at (i + 1) * ss. Writers fill the last sector, so a file that ends inside
    // one has been cut short.
    if ((length - ss) % ss != 0) return;
    const uint64_t sectorCount = (length - ss) / ss;
    if (sectorCount >= kMaxRegular) return;
    std::vector<unsigned char> buf(ss);
    auto sector = [&](uint32_t id) { return readAt((uint64_t(id) + 1) * ss, buf.data(), ss) ? buf.data() : nullptr; };
    // A chain's sectors read whole, as 32-bit table entries appended to table.
    auto readTable = [&](const std::vector<uint32_t>& ids, std::vector<uint32_t>& table) {
        std::vector<unsigned char> raw(ids.size() * ss);
        if (!readSectors(ids, raw.size(), raw.data())) return false;
        table.reserve(table.size() + raw.size() / 4);
        for (size_t e = 0; e < raw.size(); e += 4) table.push_back(get32(raw.data() + e));
        return true;
    };

    // The FAT's own sectors: from the header, then the DIFAT chain.
    const uint32_t fatCount = get32(bytes + hdr::fatSectorCount);
    if (fatCount > sectorCount) return;
    std::vector<uint32_t> fatSectors;
    for (uint32_t k = 0; k < kHeaderDifat && fatSectors.size() < fatCount; ++k)
        fatSectors.push_back(get32(bytes + hdr::difat + 4 * k));
    std::vector<bool> difatSeen(sectorCount, false);
    uint32_t difat = get32(bytes + hdr::firstDifat);
    const uint32_t difatCount = get32(bytes + hdr::difatCount);
    for (uint32_t d = 0; fatSectors.size() < fatCount; ++d) {
        if (d >= difatCount || difat >= sectorCount || difatSeen[difat]) return;
        difatSeen[difat] = true;
        const unsigned char* s = sector(difat);
        if (!s) return;
        for (uint32_t e = 0; e + 1 < perSector && fatSectors.size() < fatCount; ++e) fatSectors.push_back(get32(s + 4 * e));
        difat = get32(s + 4 * (perSector - 1));
    }
    std::vector<bool> fatSeen(sectorCount, false);
    for (uint32_t id : fatSectors) {
        if (id >= sectorCount || fatSeen[id]) return;
        fatSeen[id] = true;
    }
    mFat.clear();
    if (!readTable(fatSectors, mFat)) return;
    chainWalker regular(mFat, sectorCount);
    for (uint32_t k = 0; k < sectorCount; ++k)
        if (fatSeen[k] || difatSeen[k]) regular.claim(k);

    // Directory entries.
    std::vector<uint32_t> chain;
    if (!regular.walkToEnd(get32(bytes + hdr::firstDirSector), chain) || chain.empty()) return;
    const uint64_t entryCount = uint64_t(chain.size()) * (ss / kEntrySize);
    std::vector<unsigned char> dir(chain.size() * ss);
    if (!readSectors(chain, dir.size(), dir.data())) return;
    auto entry = [&](uint64_t id) { return dir.data() + id * kEntrySize; };
    auto sizeOf = [&](const unsigned char* e) -> uint64_t {
        uint64_t lo = get32(e + ent::size), hi = get32(e + ent::size + 4);
        return major == 3 ? lo : (hi << 32 | lo); // version 3 writers may leave garbage in the high half
    };
    auto nameOf = [&](const unsigned char* e, qx::string& name) {
        uint16_t len = get16(e + ent::nameLength);
        if (len < 2 || len > 64 || len % 2 || get16(e + ent::name + len - 2) != 0) return false;
        name.clear();
        for (uint16_t k = 0; k + 2 < len; k += 2) name.push_back(static_cast<char16_t>(get16(e + ent::name + k)));
        return name.find(char16_t(0)) == qx::string::npos;
    };
    const unsigned char* root = entry(0);
    if (root[ent::type] != kRoot) return;
    const uint64_t miniStreamSize = sizeOf(root);
    if (miniStreamSize > uint64_t(sectorCount) * ss) return;

    // The root's children: a binary tree over the entries; each entry may appear once.
    std::vector<bool> entrySeen(entryCount, false);
    entrySeen[0] = true;
    std::vector<uint32_t> pending{get32(root + ent::child)};
    std::vector<uint32_t> streamIds;
    while (!pending.empty()) {
        uint32_t id = pending.back();
        pending.pop_back();
        if (id == kNoStream) continue;
        if (id >= entryCount || entrySeen[id]) return;
        entrySeen[id] = true;
        const unsigned char* e = entry(id);
        if (e[ent::type] != kStream && e[ent::type] != kStorage) return;
        qx::string name;
        if (!nameOf(e, name)) return;
        if (e[ent::type] == kStream) streamIds.push_back(id);
        pending.push_back(get32(e + ent::left));
        pending.push_back(get32(e + ent::right));
    }
    std::sort(streamIds.begin(), streamIds.end());

    // The mini stream (a regular chain of the root) and the mini FAT.
    std::vector<uint32_t> miniChain;
    if (!regular.walk(get32(root + ent::start), unitsFor(miniStreamSize, ss), miniChain)) return;
    const uint64_t miniCount = unitsFor(miniStreamSize, kMiniSectorSize);
    std::vector<uint32_t> miniFatChain;
    if (!regular.walkToEnd(get32(bytes + hdr::firstMiniFat), miniFatChain)) return;
    mMiniFat.clear();
    if (!readTable(miniFatChain, mMiniFat)) return;
    mMiniStream.assign(miniChain.size() * ss, 0);
    if (!readSectors(miniChain, mMiniStream.size(), mMiniStream.data())) return;
    chainWalker mini(mMiniFat, miniCount);

    mStreams.clear();
    for (uint32_t id : streamIds) {
        const unsigned char* e = entry(id);
        stream st;
        nameOf(e, st.name);
        for (const auto& other : mStreams)
            if (sameName(other.name, st.name)) return;
        st.size = sizeOf(e);
        st.start = get32(e + ent::start);
        if (st.size < kMiniCutoff) {
            if (!mini.walk(st.start, unitsFor(st.size, kMiniSectorSize), st.chain)) return;
        } else {
            if (st.size > uint64_t(sectorCount) * ss) return;
            if (!regular.walk(st.start, unitsFor(st.size, ss), st.chain)) return;
        }
        mStreams.push_back(std::move(st));
    }
    mValid = true;
}

bool compoundDocReader::open() { return mValid; }

bool compoundDocReader::read(const qx::string& name, binaryBuffer& out) const {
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

void compoundDocReader::close() {}

} // namespace qx
