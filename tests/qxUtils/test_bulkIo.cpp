#include <gtest/gtest.h>

#include <sys/mman.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "qx/bulkIo.h"

namespace bulkIoCases {

constexpr size_t kPage = 4096, kHuge = size_t(2) << 20;

// A fresh anonymous mapping that starts on a huge-page boundary, so the cases know which of
// its pages fall in whole blocks.
class freshMapping {
public:
    explicit freshMapping(size_t bytes) : mBytes(bytes + kHuge) {
        mRaw = ::mmap(nullptr, mBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mRaw == MAP_FAILED) mRaw = nullptr;
    }
    ~freshMapping() {
        if (mRaw) ::munmap(mRaw, mBytes);
    }
    freshMapping(const freshMapping&) = delete;
    freshMapping& operator=(const freshMapping&) = delete;

    unsigned char* start() const {
        const uintptr_t a = reinterpret_cast<uintptr_t>(mRaw);
        return reinterpret_cast<unsigned char*>((a + kHuge - 1) & ~uintptr_t(kHuge - 1));
    }
    bool ok() const { return mRaw != nullptr; }

private:
    void* mRaw = nullptr;
    size_t mBytes;
};

// Whether each page of [p, p + bytes) is present, '1' or '0'.
std::string presence(const unsigned char* p, size_t bytes) {
    std::vector<unsigned char> v(bytes / kPage);
    if (::mincore(const_cast<unsigned char*>(p), bytes, v.data()) != 0) return "mincore failed";
    std::string s;
    for (unsigned char b : v) s += (b & 1) ? '1' : '0';
    return s;
}

bool kernelPopulates() {
    freshMapping m(kPage);
    return m.ok() && ::madvise(m.start(), kPage, MADV_POPULATE_WRITE) == 0;
}

// A range starting 16 bytes into a page, as the allocator hands out its large blocks: the pages
// outside its whole 2 MiB blocks are there at once, the blocks themselves are left to fault
// (as huge pages where the kernel has them).
TEST(PrepareToFill, FreshRangeGetsThePagesOutsideItsWholeBlocks) {
    if (!kernelPopulates()) GTEST_SKIP() << "this kernel does not populate pages on request";
    struct { size_t headPages, blocks, tailBytes; } cases[] = {
        {5, 2, 7 * kPage + 100},  // ends of 5 and 8 pages around two blocks
        {511, 3, 3 * kPage + 1},  // the longest head
        {0, 2, 12 * kPage},       // starts 16 bytes into a block: that block is taken whole
        {3, 2, kHuge - 100},      // ends in the last page of a block: that block is taken whole
        {20, 0, 30 * kPage},      // below two blocks: all of it
    };
    for (const auto& c : cases) {
        freshMapping m((c.blocks + 3) * kHuge + c.tailBytes);
        ASSERT_TRUE(m.ok());
        unsigned char* page0 = m.start() + kHuge - c.headPages * kPage;
        unsigned char* p = page0 + 16;
        const size_t bytes = (c.headPages ? c.headPages * kPage : kHuge) - 16 + c.blocks * kHuge + c.tailBytes;
        qx::prepareToFill(p, bytes);

        const size_t pages = (16 + bytes + kPage - 1) / kPage;
        std::string want;
        // A block the range starts or ends in is whole when only part of a page lies outside.
        const uintptr_t at = reinterpret_cast<uintptr_t>(p), last = at + bytes;
        const uintptr_t first = at % kHuge < kPage ? at - at % kHuge : at + (kHuge - at % kHuge) % kHuge;
        const uintptr_t end = (kHuge - last % kHuge) % kHuge < kPage ? last + (kHuge - last % kHuge) % kHuge : last - last % kHuge;
        const bool blocks = bytes >= 2 * kHuge && end > first;
        for (size_t k = 0; k < pages; ++k) {
            const uintptr_t a = reinterpret_cast<uintptr_t>(page0) + k * kPage;
            want += blocks && a >= first && a < end ? '0' : '1';
        }
        EXPECT_EQ(presence(page0, pages * kPage), want) << c.headPages << " head pages, " << c.blocks << " blocks";
        for (size_t k = 0; k < bytes; k += kPage / 2) ASSERT_EQ(p[k], 0) << k;
    }
}

// Populating never changes a byte: pages written before keep what they hold, also when the
// range looks fresh around them.
TEST(PrepareToFill, WrittenPagesKeepTheirBytes) {
    for (const size_t pages : {size_t(3), size_t(9), size_t(700), size_t(1500)}) {
        freshMapping m(pages * kPage);
        ASSERT_TRUE(m.ok());
        unsigned char* p = m.start();
        for (const size_t k : {size_t(0), size_t(1), pages - 1}) std::memset(p + k * kPage, int(k % 251 + 1), kPage);
        qx::prepareToFill(p + 16, pages * kPage - 32);
        for (size_t k = 0; k < pages; ++k) {
            const bool written = k == 0 || k == 1 || k == pages - 1;
            const unsigned char v = written ? static_cast<unsigned char>(k % 251 + 1) : 0;
            ASSERT_EQ(p[k * kPage], v) << pages << " pages, page " << k;
            ASSERT_EQ(p[k * kPage + kPage - 1], v) << pages << " pages, page " << k;
        }
    }
}

// Kilobytes of huge pages in the mappings that overlap [from, to), from /proc/self/smaps.
size_t hugeKiB(uintptr_t from, uintptr_t to) {
    std::ifstream smaps("/proc/self/smaps");
    size_t kib = 0;
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t a = 0, b = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> a >> dash >> b && dash == '-') {
            inside = a < to && b > from;
        } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
            kib += std::stoul(line.substr(14));
        }
    }
    return kib;
}

bool kernelCollapses() {
    freshMapping m(kHuge);
    if (!m.ok() || ::madvise(m.start(), kHuge, MADV_HUGEPAGE) != 0) return false;
    m.start()[0] = 1;
    return ::madvise(m.start(), kHuge, 25 /* collapse */) == 0;
}

// A large block as the allocator maps it for room asked through roomToFill: its record in the
// first page, the room ending a few bytes short of the last block's end. Filled, every block of it
// is a huge page, the first and the last too; the record keeps its bytes.
TEST(PrepareToFill, AllocatorsMappingOfWholeBlocksGetsHugePagesOnly) {
    if (!kernelCollapses()) GTEST_SKIP() << "this kernel makes no huge pages on request";
    constexpr size_t blocks = 4;
    freshMapping m(blocks * kHuge);
    ASSERT_TRUE(m.ok());
    unsigned char* record = m.start();
    std::memset(record, 0xA5, 16);
    unsigned char* p = record + 16;
    const size_t room = blocks * kHuge - 16 - 48, bytes = room - 1000;
    qx::prepareToFill(p, bytes, room);
    std::memset(p, 7, bytes);
    const uintptr_t from = reinterpret_cast<uintptr_t>(record), to = from + blocks * kHuge;
    const size_t huge = hugeKiB(from, to);
    // The inner blocks fault as huge pages with or without this: when they did not, the kernel has none to give.
    if (huge < (blocks - 2) * kHuge / 1024) GTEST_SKIP() << "no huge pages to be had (" << huge << " KiB)";
    EXPECT_EQ(huge, blocks * kHuge / 1024);
    for (size_t k = 0; k < 16; ++k) ASSERT_EQ(record[k], 0xA5) << k;
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(p[bytes - 1], 7);
    EXPECT_EQ(p[bytes], 0);
}

// Tables that always get a mapping of their own (32 MiB and more) get room up to just under a
// whole number of blocks, the allocator's record beside it included; smaller ones, which may come
// from the heap, exactly what they ask for.
TEST(PrepareToFill, RoomToFillEndsJustShortOfWholeBlocks) {
    struct { size_t n, size; } cases[] = {
        {0, 24}, {1000, 24}, {kHuge / 12, 24}, {1000000, 12}, {(16 * kHuge - 8) / 24, 24},
        {16 * kHuge / 24, 24}, {3000000, 24}, {40 * kHuge, 1}, {3 * 16 * kHuge / 8, 8}, {9000, 4000},
    };
    for (const auto& c : cases) {
        const size_t got = qx::roomToFill(c.n, c.size), bytes = c.n * c.size;
        if (bytes < 16 * kHuge) {
            EXPECT_EQ(got, c.n) << c.n << " x " << c.size;
            continue;
        }
        const size_t whole = (bytes + 64 + kHuge - 1) / kHuge * kHuge;
        EXPECT_LE(got * c.size + 64, whole) << c.n << " x " << c.size;
        EXPECT_GT((got + 1) * c.size + 64, whole) << c.n << " x " << c.size;
        EXPECT_GE(got, c.n);
    }
    EXPECT_EQ(qx::roomToFill(SIZE_MAX / 8, 24), SIZE_MAX / 8);
    EXPECT_EQ(qx::roomToFill(5, 0), 5u);
}

// Room made for more keeps what the table holds; small and empty asks are fine.
TEST(PrepareToFill, ReserveToFillKeepsTheTable) {
    for (const size_t n : {size_t(0), size_t(1), size_t(5000), size_t(3) << 20}) {
        std::vector<uint32_t> v{7, 8, 9};
        qx::reserveToFill(v, n);
        EXPECT_GE(v.capacity(), n);
        EXPECT_EQ(v, (std::vector<uint32_t>{7, 8, 9}));
        v.resize(std::max<size_t>(n, 3), 5);
        EXPECT_EQ(v.back(), n > 3 ? 5u : 9u);
    }
    qx::prepareToFill(nullptr, 1 << 20);
    int one = 1;
    qx::prepareToFill(&one, 0);
    qx::prepareToFill(&one, sizeof one);
    EXPECT_EQ(one, 1);
}

} // namespace bulkIoCases
