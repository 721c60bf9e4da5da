#include <gtest/gtest.h>

#include <sys/mman.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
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
        {0, 2, 12 * kPage},       // starts 16 bytes into a block: that block is not whole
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
        const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~uintptr_t(kHuge - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~uintptr_t(kHuge - 1);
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
