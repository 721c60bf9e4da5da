// Large reads, writes and buffers: whole transfers at file offsets, and first touches of big
// allocations made cheap.
#pragma once
#include "qx/qxUtilsApi.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// Opens a regular file to read, without waiting: a named pipe would block the open until a
// writer came. The descriptor, and the file's size in size; -1 when the open fails (errno says
// why) or the name is no regular file (errno EISDIR for a folder, EINVAL for any other kind).
QXUTILS_API int openRegularToRead(const std::string& path, uint64_t& size);

// Opens a file to write with the open flags given (O_WRONLY, O_CREAT, O_TRUNC, O_APPEND), without
// waiting: a named pipe with no reader would block the open for ever. The descriptor, blocking
// again; -1 when the open fails (errno says why) or the name is no regular file (errno EISDIR
// for a folder, EINVAL for any other kind; such a name is left as it was).
QXUTILS_API int openRegularToWrite(const std::string& path, int flags, unsigned mode);
// The same, with the file's size once open in size (after O_TRUNC: 0).
QXUTILS_API int openRegularToWrite(const std::string& path, int flags, unsigned mode, uint64_t& size);
// The same for name inside the open folder handle folder (AT_FDCWD: the current folder).
QXUTILS_API int openRegularToWriteAt(int folder, const std::string& name, int flags, unsigned mode);

// Exactly n bytes at offset on an open descriptor, resuming after interruptions and short
// transfers; false when the file ends first or the call fails.
QXUTILS_API bool readAtFully(int fd, uint64_t offset, void* dst, size_t n);
QXUTILS_API bool writeAtFully(int fd, uint64_t offset, const void* src, size_t n);

// Asks for transparent huge pages over the whole 2 MiB blocks of a large, untouched
// allocation: its first touch then faults once per block instead of once per page, which on
// virtual machines costs more than the work that follows. Smaller ranges are left alone.
QXUTILS_API void adviseHugePages(const void* p, size_t bytes);

// As adviseHugePages, for a range the caller is about to write whole. When the range is fresh
// memory, the pages outside its whole 2 MiB blocks (all of it when it is smaller) are made
// present in one call each instead of one fault each. Memory already in use (a warm heap) is
// left as it is; so are the contents, always. room, when larger, is how far the allocation goes
// on from p: a block the range ends in may then be taken whole.
QXUTILS_API void prepareToFill(void* p, size_t bytes, size_t room = 0);

// How many elements of elementBytes to ask for when n are about to be written: a table of 32 MiB
// or more, which the allocator always maps for itself, gets room up to just under a whole number
// of 2 MiB blocks. The allocator then maps it as whole blocks, which the kernel places on a block
// boundary, so every page of it can be a huge page. Smaller tables get what they ask for.
QXUTILS_API size_t roomToFill(size_t n, size_t elementBytes);

// Room for n elements, advised as adviseHugePages does before anything is written.
template <class T, class A>
void reserveLarge(std::vector<T, A>& v, size_t n) {
    if (n <= v.capacity()) return;
    v.reserve(n);
    adviseHugePages(v.data() + v.size(), (n - v.size()) * sizeof(T));
}

// Room for n elements that are all about to be written, sized by roomToFill and made ready as
// prepareToFill does.
template <class T, class A>
void reserveToFill(std::vector<T, A>& v, size_t n) {
    if (n <= v.capacity()) return;
    const size_t room = roomToFill(n, sizeof(T));
    v.reserve(room <= v.max_size() ? room : n);
    prepareToFill(v.data() + v.size(), (n - v.size()) * sizeof(T), (v.capacity() - v.size()) * sizeof(T));
}

} // namespace qx
