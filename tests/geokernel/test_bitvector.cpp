/*
 * Pins down a packed bit array: index 0 is the top bit of byte 0, and sizes round up to whole
 * bytes while index checks use the exact bit count. Small hand-worked cases come first: padding
 * bits, refused indices, resizing, index lists, subtraction and copying. A closing random test
 * then applies the same operations to a vector and to a std::vector<bool> and compares the two bit
 * by bit. Index lists go in through a helper that borrows a std::vector's storage.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "geokernel/gkBitVector.h"

namespace {

// The returned list points into v without copying, so v must outlive it and must not reallocate
// while it is in use. Count and capacity are both v's size, which leaves no spare room.
TIDXLIST listOf(std::vector<uint32_t>& v)
{
    return TIDXLIST{v.data(), static_cast<uint32_t>(v.size()), static_cast<uint32_t>(v.size())};
}

TEST(BitVector, LayoutIsMostSignificantBitFirst)
{
    CBitVector v;
    ASSERT_TRUE(v.resize(10));
    EXPECT_EQ(v.byteCount(), 2u);
    EXPECT_EQ(v.capacity(), 16u);
    EXPECT_TRUE(v.set(0));
    EXPECT_TRUE(v.set(9));
    EXPECT_EQ(v.bits()[0], 0x80);
    // Bit 9 lies in byte 9 / 8 = 1 at offset 1 from the top, and 0x80 >> 1 is 0x40.
    EXPECT_EQ(v.bits()[1], 0x40);
    // Index 10 fits in the 16 allocated bits but is past the 10 valid ones, so it is refused and
    // byte 1 stays as it was.
    EXPECT_FALSE(v.set(10));
    EXPECT_EQ(v.bits()[1], 0x40);
}

TEST(BitVector, SetAllCountsOnlyValidBits)
{
    CBitVector v;
    ASSERT_TRUE(v.resize(10));
    v.setAll();
    // setAll writes whole bytes, so the six padding bits are set too. count() and test() must
    // therefore leave them out themselves.
    EXPECT_EQ(v.bits()[1], 0xFF);
    EXPECT_EQ(v.count(), 10u);
    EXPECT_FALSE(v.test(10));
    EXPECT_TRUE(v.isClear(10));
    v.resetAll();
    EXPECT_EQ(v.count(), 0u);
}

TEST(BitVector, UnsizedAndZeroSizedVectorsRefuseEverything)
{
    CBitVector v;
    EXPECT_FALSE(v.set(0));
    EXPECT_FALSE(v.resize(0));
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.count(), 0u);
    // The largest 64-bit index is included so that a bound check that wraps or narrows the index
    // would show up.
    for (uint64_t i : {0ull, 1ull, ~0ull}) {
        EXPECT_FALSE(v.test(i));
        EXPECT_TRUE(v.isClear(i));
        EXPECT_FALSE(v.reset(i));
    }
    v.setAll();
    EXPECT_EQ(v.count(), 0u);
    // A successful resize makes the vector usable; clear() must take it back to the unsized state,
    // where even an index below the old size is refused.
    ASSERT_TRUE(v.resize(3));
    v.clear();
    EXPECT_FALSE(v.set(1));
    EXPECT_FALSE(v.test(1));
}

TEST(BitVector, ResizeClearsContent)
{
    CBitVector v;
    ASSERT_TRUE(v.resize(20));
    v.setAll();
    // Asking for the same size again must still zero the bits, so resize cannot return early when
    // the size is unchanged.
    ASSERT_TRUE(v.resize(20));
    EXPECT_EQ(v.count(), 0u);
    EXPECT_EQ(v.bits()[2], 0);
}

TEST(BitVector, ListsSkipOutOfRangeIndices)
{
    CBitVector v;
    ASSERT_TRUE(v.resize(8));
    // The repeated 3 sets one bit once, 8 is the first index past the end, and the last is the
    // largest 32-bit value, so the count ends at 1.
    std::vector<uint32_t> idx{3, 3, 8, 0xFFFFFFFFu};
    v.setList(listOf(idx));
    EXPECT_EQ(v.count(), 1u);
    EXPECT_TRUE(v.test(3));
    std::vector<uint32_t> r{3, 9};
    v.resetList(listOf(r));
    EXPECT_EQ(v.count(), 0u);
}

TEST(BitVector, SubtractTouchesOnlySharedBytes)
{
    CBitVector shortV, longV;
    ASSERT_TRUE(shortV.resize(8));
    ASSERT_TRUE(longV.resize(24));
    shortV.setAll();
    longV.setAll();
    // Shorter from longer: the longer's tail stays.
    CBitVector a = longV;
    a.subtract(shortV);
    EXPECT_EQ(a.bits()[0], 0);
    EXPECT_EQ(a.bits()[1], 0xFF);
    EXPECT_EQ(a.bits()[2], 0xFF);
    // Longer from shorter: only the shorter's byte changes.
    CBitVector b = shortV;
    b.subtract(longV);
    EXPECT_EQ(b.count(), 0u);
    EXPECT_EQ(longV.count(), 24u);
    // Against an unusable vector nothing happens.
    CBitVector empty;
    a.subtract(empty);
    // 24 bits less the 8 cleared by shortV leave 16.
    EXPECT_EQ(a.count(), 16u);
    // Self-subtraction empties.
    a.subtract(a);
    EXPECT_EQ(a.count(), 0u);
}

TEST(BitVector, CopyAssignmentIsDeep)
{
    CBitVector a, b;
    ASSERT_TRUE(a.resize(13));
    a.set(12);
    b = a;
    // Clearing bit 12 in a after the copy shows whether b has its own storage: a shared buffer
    // would lose the bit in b as well.
    a.reset(12);
    EXPECT_TRUE(b.test(12));
    EXPECT_EQ(b.size(), 13u);
    EXPECT_EQ(b.capacity(), 16u);
    // Self-assignment must not release the buffer before reading from it.
    b = b;
    EXPECT_TRUE(b.test(12));
    CBitVector empty;
    b = empty;
    EXPECT_FALSE(b.usable());
    EXPECT_FALSE(b.test(0));
}

// Random operation sequences against std::vector<bool>.
TEST(BitVector, MatchesStandardContainerOnRandomOperations)
{
    std::mt19937_64 rng(7);
    for (int round = 0; round < 40; ++round) {
        const uint64_t n = 1 + rng() % 300;
        CBitVector v, other;
        ASSERT_TRUE(v.resize(n));
        // The second size is drawn separately, so across rounds subtraction meets operands both
        // shorter and longer than v.
        ASSERT_TRUE(other.resize(1 + rng() % 300));
        std::vector<bool> ref(n, false);
        std::vector<bool> oref(other.size(), false);
        for (int step = 0; step < 400; ++step) {
            // i runs up to n + 4, so some calls fall just outside the valid range and must be
            // refused without changing anything.
            const uint64_t i = rng() % (n + 5);
            switch (rng() % 8) {
            case 0:
            case 1:
                EXPECT_EQ(v.set(i), i < n);
                if (i < n) ref[i] = true;
                break;
            case 2:
                EXPECT_EQ(v.reset(i), i < n);
                if (i < n) ref[i] = false;
                break;
            case 3: {
                const uint64_t j = rng() % other.size();
                // other is changed only through set() with a valid index. Filling it with setAll()
                // would put ones in its padding, and the reference loop of the subtract case
                // models only valid bits.
                other.set(j);
                oref[j] = true;
                break;
            }
            case 4:
                if (rng() % 20 == 0) {
                    v.setAll();
                    ref.assign(n, true);
                }
                break;
            case 5: {
                v.subtract(other);
                // The other's padding bits are zero, so only its valid bits clear ours.
                for (uint64_t k = 0; k < n && k < oref.size(); ++k)
                    if (oref[k]) ref[k] = false;
                break;
            }
            case 6: {
                std::vector<uint32_t> idx(rng() % 6);
                for (auto& x : idx) x = static_cast<uint32_t>(rng() % (n + 3));
                v.setList(listOf(idx));
                for (auto x : idx)
                    if (x < n) ref[x] = true;
                break;
            }
            default:
                EXPECT_EQ(v.test(i), i < n && ref[i]);
            }
        }
        uint64_t expect = 0;
        for (uint64_t k = 0; k < n; ++k) {
            // Every bit is compared before the count, so a failure names the index and not just a
            // wrong total.
            ASSERT_EQ(v.test(k), static_cast<bool>(ref[k])) << k;
            expect += ref[k];
        }
        EXPECT_EQ(v.count(), expect);
    }
}

}  // namespace
