#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include "compoundDocFormat.h"
#include "qx/compoundDoc.h"

namespace qx {

using namespace cfb;

namespace {

constexpr uint32_t kSector = 512;
constexpr uint32_t kPerSector = kSector / 4;

uint32_t sectorsFor(uint64_t bytes, uint32_t unit) { return static_cast<uint32_t>((bytes + unit - 1) / unit); }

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

uint32_t buildTree(const std::vector<uint32_t>& sorted, size_t lo, size_t hi, unsigned depth, unsigned fullLevels,
                   std::vector<treeNode>& nodes) {
    if (lo >= hi) return kNoStream;
    size_t mid = lo + (hi - lo) / 2;
    uint32_t id = sorted[mid];
    nodes[id].red = depth >= fullLevels;
    nodes[id].left = buildTree(sorted, lo, mid, depth + 1, fullLevels, nodes);
    nodes[id].right = buildTree(sorted, mid + 1, hi, depth + 1, fullLevels, nodes);
    return id;
}

bool writeAll(const std::string& path, const std::vector<unsigned char>& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) { ok = false; break; }
        done += static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    return ok;
}

} // namespace

compoundDocWriter::compoundDocWriter(const qx::file& target) : mTarget(target) {}
compoundDocWriter::~compoundDocWriter() = default;

bool compoundDocWriter::write(const qx::string& name, const void* data, size_t length) {
    if (mClosed || name.empty() || name.size() > kMaxNameChars) return false;
    if (name.find_first_of(u"/\\:!") != qx::string::npos) return false;
    if (length && !data) return false;
    // Version 3 sizes are 32 bits wide.
    if (length > 0xFFFFFFFFull) return false;
    for (const auto& s : mStreams)
        if (sameName(s.first, name)) return false;
    const auto* p = static_cast<const unsigned char*>(data);
    mStreams.emplace_back(name, std::vector<unsigned char>(p, p + length));
    return true;
}

bool compoundDocWriter::close() {
    if (mClosed) return false;
    mClosed = true;
    if (mTarget.empty()) return false;

    // Sector budget, in file order: big streams, mini stream, mini FAT, directory, FAT, DIFAT.
    const uint32_t n = static_cast<uint32_t>(mStreams.size());
    std::vector<uint32_t> start(n, kEndOfChain);
    uint64_t sectors = 0, miniSectors = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const auto& d = mStreams[i].second;
        if (d.size() >= kMiniCutoff) { start[i] = static_cast<uint32_t>(sectors); sectors += sectorsFor(d.size(), kSector); }
    }
    for (uint32_t i = 0; i < n; ++i) {
        const auto& d = mStreams[i].second;
        if (!d.empty() && d.size() < kMiniCutoff) {
            start[i] = static_cast<uint32_t>(miniSectors);
            miniSectors += sectorsFor(d.size(), kMiniSectorSize);
        }
    }
    const uint32_t bigSectors = static_cast<uint32_t>(sectors);
    const uint32_t miniStreamSectors = sectorsFor(miniSectors * kMiniSectorSize, kSector);
    const uint32_t miniFatSectors = sectorsFor(miniSectors, kPerSector);
    const uint32_t dirSectors = sectorsFor(uint64_t(n + 1) * kEntrySize, kSector);
    const uint64_t body = uint64_t(bigSectors) + miniStreamSectors + miniFatSectors + dirSectors;
    uint64_t fatSectors = 0, difatSectors = 0;
    for (;;) {
        uint64_t need = sectorsFor(body + fatSectors + difatSectors, kPerSector);
        uint64_t difat = need > kHeaderDifat ? sectorsFor(need - kHeaderDifat, kPerSector - 1) : 0;
        if (need == fatSectors && difat == difatSectors) break;
        fatSectors = std::max(fatSectors, need);
        difatSectors = difat;
    }
    const uint64_t total = body + fatSectors + difatSectors;
    if (total >= kMaxRegular) return false;

    const uint32_t miniStreamStart = bigSectors;
    const uint32_t miniFatStart = miniStreamStart + miniStreamSectors;
    const uint32_t dirStart = miniFatStart + miniFatSectors;
    const uint32_t fatStart = dirStart + dirSectors;
    const uint32_t difatStart = fatStart + static_cast<uint32_t>(fatSectors);

    std::vector<unsigned char> out;
    try {
        out.assign(kSector + total * kSector, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto sector = [&](uint64_t id) { return out.data() + kSector + id * kSector; };

    // FAT: every run is one contiguous chain.
    std::vector<uint32_t> fat(fatSectors * kPerSector, kFree);
    auto chain = [&](uint32_t first, uint32_t count) {
        for (uint32_t k = 0; k < count; ++k) fat[first + k] = k + 1 < count ? first + k + 1 : kEndOfChain;
    };
    for (uint32_t i = 0; i < n; ++i)
        if (mStreams[i].second.size() >= kMiniCutoff) chain(start[i], sectorsFor(mStreams[i].second.size(), kSector));
    chain(miniStreamStart, miniStreamSectors);
    chain(miniFatStart, miniFatSectors);
    chain(dirStart, dirSectors);
    for (uint32_t k = 0; k < fatSectors; ++k) fat[fatStart + k] = kFatSector;
    for (uint32_t k = 0; k < difatSectors; ++k) fat[difatStart + k] = kDifatSector;
    for (uint32_t k = 0; k < fatSectors; ++k)
        for (uint32_t e = 0; e < kPerSector; ++e) put32(sector(fatStart + k) + 4 * e, fat[k * kPerSector + e]);

    // Stream bytes and the mini FAT.
    std::vector<uint32_t> miniFat(miniFatSectors * kPerSector, kFree);
    for (uint32_t i = 0; i < n; ++i) {
        const auto& d = mStreams[i].second;
        if (d.empty()) continue;
        if (d.size() >= kMiniCutoff) {
            std::copy(d.begin(), d.end(), sector(start[i]));
        } else {
            std::copy(d.begin(), d.end(), sector(miniStreamStart) + uint64_t(start[i]) * kMiniSectorSize);
            uint32_t count = sectorsFor(d.size(), kMiniSectorSize);
            for (uint32_t k = 0; k < count; ++k) miniFat[start[i] + k] = k + 1 < count ? start[i] + k + 1 : kEndOfChain;
        }
    }
    for (uint32_t k = 0; k < miniFatSectors; ++k)
        for (uint32_t e = 0; e < kPerSector; ++e) put32(sector(miniFatStart + k) + 4 * e, miniFat[k * kPerSector + e]);

    // Directory: the root entry, then one entry per stream; unused slots stay empty.
    std::vector<uint32_t> sorted(n);
    for (uint32_t i = 0; i < n; ++i) sorted[i] = i;
    std::sort(sorted.begin(), sorted.end(),
              [&](uint32_t a, uint32_t b) { return nameLess(mStreams[a].first, mStreams[b].first); });
    unsigned fullLevels = 0;
    while ((uint64_t(1) << (fullLevels + 1)) - 1 <= n) ++fullLevels;
    std::vector<treeNode> nodes(n);
    uint32_t top = buildTree(sorted, 0, n, 0, fullLevels, nodes);
    auto entry = [&](uint32_t id) { return sector(dirStart) + uint64_t(id) * kEntrySize; };
    for (uint32_t id = 0; id < dirSectors * (kSector / kEntrySize); ++id) {
        unsigned char* e = entry(id);
        put32(e + ent::left, kNoStream);
        put32(e + ent::right, kNoStream);
        put32(e + ent::child, kNoStream);
    }
    auto fill = [&](uint32_t id, const qx::string& name, uint8_t type, bool red, uint32_t first, uint32_t size) {
        unsigned char* e = entry(id);
        for (size_t k = 0; k < name.size(); ++k) put16(e + ent::name + 2 * k, name[k]);
        put16(e + ent::nameLength, static_cast<uint16_t>((name.size() + 1) * 2));
        e[ent::type] = type;
        e[ent::color] = red ? 0 : 1;
        put32(e + ent::start, first);
        put32(e + ent::size, size);
    };
    fill(0, u"Root Entry", kRoot, false, miniSectors ? miniStreamStart : kEndOfChain,
         static_cast<uint32_t>(miniSectors * kMiniSectorSize));
    for (uint32_t i = 0; i < n; ++i) {
        fill(i + 1, mStreams[i].first, kStream, nodes[i].red, start[i], static_cast<uint32_t>(mStreams[i].second.size()));
        put32(entry(i + 1) + ent::left, nodes[i].left == kNoStream ? kNoStream : nodes[i].left + 1);
        put32(entry(i + 1) + ent::right, nodes[i].right == kNoStream ? kNoStream : nodes[i].right + 1);
    }
    if (top != kNoStream) put32(entry(0) + ent::child, top + 1);

    // Header and the DIFAT.
    unsigned char* h = out.data();
    std::copy(std::begin(kSignature), std::end(kSignature), h);
    put16(h + hdr::minorVersion, 0x003E);
    put16(h + hdr::majorVersion, 3);
    put16(h + hdr::byteOrder, 0xFFFE);
    put16(h + hdr::sectorShift, 9);
    put16(h + hdr::miniShift, 6);
    put32(h + hdr::fatSectorCount, static_cast<uint32_t>(fatSectors));
    put32(h + hdr::firstDirSector, dirStart);
    put32(h + hdr::miniCutoff, kMiniCutoff);
    put32(h + hdr::firstMiniFat, miniFatSectors ? miniFatStart : kEndOfChain);
    put32(h + hdr::miniFatCount, miniFatSectors);
    put32(h + hdr::firstDifat, difatSectors ? difatStart : kEndOfChain);
    put32(h + hdr::difatCount, static_cast<uint32_t>(difatSectors));
    for (uint32_t k = 0; k < kHeaderDifat; ++k)
        put32(h + hdr::difat + 4 * k, k < fatSectors ? fatStart + k : kFree);
    for (uint32_t d = 0; d < difatSectors; ++d) {
        unsigned char* s = sector(difatStart + d);
        for (uint32_t e = 0; e < kPerSector - 1; ++e) {
            uint64_t k = kHeaderDifat + uint64_t(d) * (kPerSector - 1) + e;
            put32(s + 4 * e, k < fatSectors ? fatStart + static_cast<uint32_t>(k) : kFree);
        }
        put32(s + 4 * (kPerSector - 1), d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
    }

    const std::string target = mTarget.utf8();
    const std::string temp = target + ".tmp";
    if (!writeAll(temp, out)) {
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace qx
