// Binary portable graymap images ("P5"), 8 or 16 bits a sample.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "qxCompute/qxComputeApi.h"

namespace qxCompute::utils {

struct QXCOMPUTE_API PortableGraymap {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerSample = 0;
    // Row after row, first row first. Two-byte samples are held in the machine's byte order;
    // the files hold them most significant byte first.
    unsigned char* data = nullptr;

    // The empty record for a name that is no regular file (a named pipe is not waited on), for
    // any file that cannot be read or is not a valid binary graymap (the Netpbm rules: tokens
    // apart by white space, "#" comments to the line end, one white-space byte after the maximum
    // value), and for a path holding a zero character. The buffer belongs to the caller: Release
    // frees it.
    static PortableGraymap FromFile(const std::wstring& path);
    // The same from the bytes of a file held in memory.
    static PortableGraymap FromMemory(const void* bytes, size_t size);
    // Copies size bytes to the start of the buffer; clears the whole buffer instead when they do
    // not fit or there is no source; nothing for size 0 or without a buffer.
    void LoadDataFromMemory(const void* source, uint64_t size);
    // Writes image; nothing when the file cannot be made, the name is no regular file (a named
    // pipe is not waited on), the path holds a zero character or the record has no samples.
    static void ToFile(const std::wstring& path, PortableGraymap& image);
    // Frees the buffer FromFile or FromMemory allocated and empties the record.
    void Release();
};

} // namespace qxCompute::utils
