// Working blocks handed on from one tree build to the next.
// glibc gives a freed block of a few hundred kilobytes back to the system
// when it borders the top of the heap, and the next build faults every page
// of it in again; a tree rebuilt per call (the inscribed-circle solver's)
// pays that on every call. Internal to the kernel sources.
#pragma once

#include <cstddef>

namespace gk_detail {

// A block of at least bytes (its size in got): a kept one, or a new one.
// Throws std::bad_alloc like operator new.
void* takeSpareBlock(size_t bytes, size_t& got);
// Keeps the block for a later take on any thread (a few blocks, 32 MB in
// all: the smallest kept ones make room), or frees it when larger than that
// or once the library's store is gone.
void giveSpareBlock(void* block, size_t bytes);

}  // namespace gk_detail
