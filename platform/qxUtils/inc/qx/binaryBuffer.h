// Byte buffers with file input and output, XOR scrambling and gzip; the CRC-32 register.
#pragma once
#include "qx/qxUtilsApi.h"
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>
#include "qx/file.h"

namespace qx {

class QXUTILS_API binaryBuffer {
public:
    // Asked now and then during long reads and inflations; an answer of true cancels them.
    using cancelCallback = std::function<bool()>;

    explicit binaryBuffer(size_t initialSize = 0) : mData(initialSize) {}

    const unsigned char* data() const { return mData.data(); }
    unsigned char* data() { return mData.data(); }
    size_t logicalLength() const { return mData.size(); }
    size_t size() const { return mData.size(); }
    bool empty() const { return mData.empty(); }
    void clear() { mData.clear(); }
    void resize(size_t n) { mData.resize(n); }
    // Room for n bytes without touching it; a large buffer is asked to use huge pages.
    void reserve(size_t n);
    const std::vector<unsigned char>& bytes() const { return mData; }
    // Hands the bytes over; the buffer is left empty.
    std::vector<unsigned char> release() { return std::exchange(mData, {}); }

    // Appends.
    void write(const void* bytes, size_t length);
    // Copies up to length bytes from position cursor on and advances the cursor; answers the count.
    size_t read(size_t& cursor, void* destination, size_t length) const;

    // Replaces the content with the file's. Throws fileNotFoundException / readFileException;
    // false when cancelled (the buffer is then empty).
    bool readFromFile(const qx::file& source, const cancelCallback& cancel = cancelCallback());
    // The same from the open file fd, from where it stands to its end (the caller keeps fd);
    // source names it in the exceptions.
    bool readFrom(int fd, const qx::file& source, const cancelCallback& cancel = cancelCallback());
    // Throws writeFileException.
    void writeToFile(const qx::file& target) const;

    // Exclusive-or with the key, repeated over the buffer; twice restores the bytes.
    void xxor(const binaryBuffer& key);
    void xxor(const unsigned char* key, size_t keyLength);
    // The older scrambling, kept to read old files: byte i is XORed with
    // key[i % n] + i / n (mod 256), n the key length, so each pass over the key shifts it by one.
    // Applying it twice restores the bytes.
    void xxorDontUseAnyLonger(const unsigned char* key, size_t keyLength);

    // gzip framing (RFC 1952) through zlib.
    bool isGZCompressed() const;
    void gzCompress();
    // Throws unexpectedErrorException for data that is not gzip or is cut short or corrupt;
    // false when cancelled (content unchanged).
    bool gzUncompress(const cancelCallback& cancel = cancelCallback());

    friend bool operator==(const binaryBuffer& a, const binaryBuffer& b) { return a.mData == b.mData; }

private:
    std::vector<unsigned char> mData;
};

// The CRC-32 register (IEEE polynomial, reflected, as zlib's crc32). crc() folds bytes in
// without the customary start and end complement: a standard CRC-32 starts the register at
// 0xFFFFFFFF and complements value() at the end.
class QXUTILS_API calcCrc32 {
public:
    explicit calcCrc32(uint32_t start = 0xFFFFFFFFu) : mReg(start) {}
    void crc(const void* data, size_t byteCount);
    uint32_t value() const { return mReg; }
    friend bool operator==(const calcCrc32& a, const calcCrc32& b) { return a.mReg == b.mReg; }
private:
    uint32_t mReg;
};

} // namespace qx
