// First-in first-out queue of element numbers for breadth-first walks. Nodes
// may come from a TNodePool so that a walk allocates nothing per step.
#pragma once

#include <cstdint>

#include "geokernel/gkAvl.h"

template <class T>
struct TQueueNode
{
    T value{};
    TQueueNode* next = nullptr;
};

template <class T>
class CQueue
{
public:
    using Node = TQueueNode<T>;
    using Pool = TNodePool<Node>;

    Node* head = nullptr;  // next to leave
    Node* tail = nullptr;  // last that entered; stale while head is null
    int32_t count = 0;
    Pool* pool = nullptr;  // borrowed; attach before the first push

    CQueue() = default;
    CQueue(const CQueue&) = delete;
    CQueue& operator=(const CQueue&) = delete;
    virtual ~CQueue() { clear(); }

    bool empty() const { return head == nullptr; }

    // With an exhausted pool the value is dropped without notice.
    void push(T value)
    {
        Node* n = pool ? pool->take() : new Node();
        if (!n)
            return;
        n->value = value;
        n->next = nullptr;
        if (head)
            tail->next = n;
        else
            head = n;
        tail = n;
        ++count;
    }

    // Callers test head first; an empty queue yields T{} and stays unchanged.
    T pop()
    {
        Node* n = head;
        if (!n)
            return T{};
        const T value = n->value;
        head = n->next;
        giveBack(n);
        --count;
        return value;
    }

    // False when a pool node finds the free list full; that node and the
    // rest stay queued.
    bool clear()
    {
        while (head) {
            Node* n = head;
            Node* next = n->next;
            if (pool && pool->owns(n)) {
                if (!pool->give(n))
                    return false;
            } else {
                freeNode(n);
            }
            head = next;
            --count;
        }
        head = tail = nullptr;
        count = 0;
        return true;
    }

private:
    // Kept out of line: inlined beside a pool on the stack, g++ 12 at -O3 wrongly warns that
    // this frees the pool's storage.
    [[gnu::noinline]] static void freeNode(Node* n) { delete n; }

    void giveBack(Node* n)
    {
        // Nodes queued before the pool was attached go back to the heap.
        if (pool && pool->owns(n))
            pool->give(n);
        else
            freeNode(n);
    }
};

static_assert(sizeof(TQueueNode<uint32_t>) == 16);
