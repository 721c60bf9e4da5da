// The bytes of a mesh file, read at offsets: from memory, or from a file through pread, so the
// readers go through large files in blocks instead of holding them whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include "qx/file.h"

namespace qxGeo::detail {

class byteSource {
public:
    virtual ~byteSource() = default;
    virtual uint64_t size() const = 0;
    // Exactly n bytes from offset on into dst; false when the source ends first.
    virtual bool readAt(uint64_t offset, void* dst, size_t n) const = 0;
};

class memorySource final : public byteSource {
public:
    memorySource(const void* data, size_t size) : mData(static_cast<const unsigned char*>(data)), mSize(size) {}
    uint64_t size() const override { return mSize; }
    bool readAt(uint64_t offset, void* dst, size_t n) const override;

private:
    const unsigned char* mData;
    size_t mSize;
};

// A regular file, opened for the life of the object. Throws qx::fileNotFoundException or
// qx::readFileException.
class fileSource final : public byteSource {
public:
    explicit fileSource(const qx::file& f);
    ~fileSource() override;
    fileSource(const fileSource&) = delete;
    fileSource& operator=(const fileSource&) = delete;
    uint64_t size() const override { return mSize; }
    bool readAt(uint64_t offset, void* dst, size_t n) const override;

private:
    int mFd = -1;
    uint64_t mSize = 0;
};

} // namespace qxGeo::detail
