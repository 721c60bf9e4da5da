#include <algorithm>
#include <new>
#include "compoundDocFormat.h"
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
        std::vector<unsigned char> bytes = source.readBytes();
        parse(bytes.data(), bytes.size());
    } catch (const qx::exception&) {
        mValid = false;
    } catch (const std::bad_alloc&) {
        mValid = false;
    }
}

compoundDocReader::compoundDocReader(const void* bytes, size_t length) {
    try {
        parse(static_cast<const unsigned char*>(bytes), length);
    } catch (const std::bad_alloc&) {
        mValid = false;
    }
}

void compoundDocReader::parse(const unsigned char* bytes, size_t length) {
    mValid = false;
    if (!bytes || length < 512 || !std::equal(std::begin(kSignature), std::end(kSignature), bytes)) return;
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
    mFile.assign(bytes, bytes + length);
    auto sector = [&](uint32_t id) { return mFile.data() + (uint64_t(id) + 1) * ss; };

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
        for (uint32_t e = 0; e + 1 < perSector && fatSectors.size() < fatCount; ++e) fatSectors.push_back(get32(s + 4 * e));
        difat = get32(s + 4 * (perSector - 1));
    }
    mFat.assign(uint64_t(fatCount) * perSector, kFree);
    std::vector<bool> fatSeen(sectorCount, false);
    for (uint32_t k = 0; k < fatCount; ++k) {
        uint32_t id = fatSectors[k];
        if (id >= sectorCount || fatSeen[id]) return;
        fatSeen[id] = true;
        const unsigned char* s = sector(id);
        for (uint32_t e = 0; e < perSector; ++e) mFat[uint64_t(k) * perSector + e] = get32(s + 4 * e);
    }
    chainWalker regular(mFat, sectorCount);
    for (uint32_t k = 0; k < sectorCount; ++k)
        if (fatSeen[k] || difatSeen[k]) regular.claim(k);

    // Directory entries.
    std::vector<uint32_t> chain;
    if (!regular.walkToEnd(get32(bytes + hdr::firstDirSector), chain) || chain.empty()) return;
    const uint64_t entryCount = uint64_t(chain.size()) * (ss / kEntrySize);
    auto entry = [&](uint64_t id) {
        return sector(chain[id / (ss / kEntrySize)]) + (id % (ss / kEntrySize)) * kEntrySize;
    };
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
    for (uint32_t id : miniFatChain) {
        const unsigned char* s = sector(id);
        for (uint32_t e = 0; e < perSector; ++e) mMiniFat.push_back(get32(s + 4 * e));
    }
    mMiniStream.clear();
    mMiniStream.reserve(miniChain.size() * ss);
    for (uint32_t id : miniChain) mMiniStream.insert(mMiniStream.end(), sector(id), sector(id) + ss);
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
        const bool small = st.size < kMiniCutoff;
        const uint32_t unit = small ? kMiniSectorSize : mSectorSize;
        out.resize(static_cast<size_t>(st.size));
        uint64_t done = 0;
        for (uint32_t id : st.chain) {
            const unsigned char* src = small ? mMiniStream.data() + uint64_t(id) * unit
                                             : mFile.data() + (uint64_t(id) + 1) * unit;
            uint64_t n = std::min<uint64_t>(unit, st.size - done);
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
