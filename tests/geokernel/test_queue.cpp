/*
 * Checks CQueue<uint32_t> with nodes from the heap and from a fixed-size Pool. A pool is attached
 * by setting q.pool after Pool::init; from then on pool.top counts its free nodes, falling with a
 * stored push and rising when pop or clear gives a pool node back. Each pool is released only
 * after its queue has been emptied. The last case runs the queue beside std::deque.
 */
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "geokernel/gkQueue.h"

namespace {

using Queue = CQueue<uint32_t>;

TEST(Queue, FirstInFirstOut)
{
    Queue q;
    for (uint32_t v : {1u, 2u, 3u})
        q.push(v);
    EXPECT_EQ(q.count, 3);
    EXPECT_EQ(q.pop(), 1u);
    EXPECT_EQ(q.pop(), 2u);
    EXPECT_EQ(q.pop(), 3u);
    EXPECT_EQ(q.count, 0);
    EXPECT_EQ(q.head, nullptr);
    // Popping an empty queue is refused without harm.
    EXPECT_EQ(q.pop(), 0u);
    EXPECT_EQ(q.count, 0);
    q.push(4);
    EXPECT_EQ(q.head, q.tail);
    EXPECT_EQ(q.pop(), 4u);
}

TEST(Queue, ExhaustedPoolDropsValues)
{
    Queue::Pool pool{};
    ASSERT_TRUE(pool.init(2));
    {
        Queue q;
        q.pool = &pool;
        for (uint32_t v : {7u, 8u, 9u})
            q.push(v);
        // With two nodes, 7 and 8 are stored and the push of 9 is dropped, so count stays 2.
        EXPECT_EQ(q.count, 2);
        EXPECT_EQ(pool.top, 0);
        EXPECT_EQ(q.pop(), 7u);
        EXPECT_EQ(pool.top, 1);
        EXPECT_TRUE(q.clear());
        EXPECT_EQ(pool.top, 2);
        EXPECT_TRUE(q.clear());
    }
    pool.release();
}

TEST(Queue, PoolReusesNodesLastInFirstOut)
{
    Queue::Pool pool{};
    ASSERT_TRUE(pool.init(4));
    Queue q;
    q.pool = &pool;
    q.push(1);
    // Nodes are handed out from the high end, so four nodes start at nodes + 3; the pop puts that
    // node back on top for the next push.
    EXPECT_EQ(q.head, pool.nodes + 3);
    q.pop();
    q.push(2);
    EXPECT_EQ(q.head, pool.nodes + 3);
    q.pop();
    EXPECT_EQ(pool.top, 4);
    // A refused init leaves the existing nodes and capacity as they were.
    EXPECT_FALSE(pool.init(0));
    EXPECT_EQ(pool.capacity, 4);
    EXPECT_NE(pool.nodes, nullptr);
    pool.release();
    q.pool = nullptr;
}

TEST(Queue, HeapNodesQueuedBeforeThePoolAreFreed)
{
    Queue::Pool pool{};
    ASSERT_TRUE(pool.init(1));
    Queue q;
    q.push(1);  // from the heap
    q.pool = &pool;
    q.push(2);  // from the pool
    EXPECT_EQ(q.pop(), 1u);
    // Value 1 had a heap node, so popping it returns nothing to the pool; value 2 still holds the
    // only pool node.
    EXPECT_EQ(pool.top, 0);
    q.push(3);  // pool dry
    EXPECT_EQ(q.count, 1);
    EXPECT_TRUE(q.clear());
    EXPECT_EQ(pool.top, 1);
    pool.release();
    q.pool = nullptr;
}

// Random push/pop sequences against std::deque, with and without a pool.
TEST(Queue, MatchesStandardContainerOnRandomOperations)
{
    std::mt19937 rng(3);
    for (int withPool = 0; withPool < 2; ++withPool) {
        Queue::Pool pool{};
        const int cap = 64;
        if (withPool) {
            ASSERT_TRUE(pool.init(cap));
        }
        Queue q;
        if (withPool)
            q.pool = &pool;
        std::deque<uint32_t> ref;
        for (int step = 0; step < 5000; ++step) {
            if (rng() % 3 != 0) {
                const uint32_t v = rng();
                q.push(v);
                // Before the push ref.size() equals q.count, so at 64 the pool is empty and ref
                // must skip the value too.
                if (!withPool || static_cast<int>(ref.size()) < cap)
                    ref.push_back(v);
            } else if (!ref.empty()) {
                ASSERT_EQ(q.pop(), ref.front());
                ref.pop_front();
            }
            ASSERT_EQ(q.count, static_cast<int32_t>(ref.size()));
            ASSERT_EQ(q.head == nullptr, ref.empty());
            if (withPool) {
                ASSERT_EQ(pool.top, cap - q.count);
            }
        }
        EXPECT_TRUE(q.clear());
        if (withPool) {
            EXPECT_EQ(pool.top, cap);
            q.pool = nullptr;
            pool.release();
        }
    }
}

}  // namespace
