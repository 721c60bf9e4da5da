#include "qx/binaryBuffer.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <zlib.h>
#include "qx/bulkIo.h"
#include "qx/exception.h"
#include "qx/heldFolder.h"

namespace qx {

void binaryBuffer::reserve(size_t n) { reserveLarge(mData, n); }

void binaryBuffer::write(const void* bytes, size_t length) {
    if (!length) return;
    if (length > mData.capacity() - mData.size()) reserveLarge(mData, std::max(mData.size() + length, 2 * mData.size()));
    const auto* p = static_cast<const unsigned char*>(bytes);
    mData.insert(mData.end(), p, p + length);
}

size_t binaryBuffer::read(size_t& cursor, void* destination, size_t length) const {
    if (cursor >= mData.size() || !length) return 0;
    size_t n = std::min(length, mData.size() - cursor);
    std::memcpy(destination, mData.data() + cursor, n);
    cursor += n;
    return n;
}

bool binaryBuffer::readFromFile(const qx::file& source, const cancelCallback& cancel) {
    mData.clear();
    if (!source.exists()) throw fileNotFoundException(source.fullName());
    const int fd = openToRead(source.utf8(), O_RDONLY);
    if (fd < 0) throw readFileException(source.fullName());
    try {
        const bool done = readFrom(fd, source, cancel);
        ::close(fd);
        return done;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

bool binaryBuffer::readFrom(int fd, const qx::file& source, const cancelCallback& cancel) {
    mData.clear();
    // Room for the file's present size at once: growing chunk by chunk copies it over and over.
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) reserveLarge(mData, static_cast<size_t>(st.st_size));
    unsigned char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            mData.clear();
            throw readFileException(source.fullName());
        }
        if (n == 0) return true;
        mData.insert(mData.end(), buf, buf + n);
        if (cancel && cancel()) {
            mData.clear();
            return false;
        }
    }
}

void binaryBuffer::writeToFile(const qx::file& target) const { target.writeBytes(mData.data(), mData.size()); }

void binaryBuffer::xxor(const binaryBuffer& key) { xxor(key.data(), key.size()); }

void binaryBuffer::xxor(const unsigned char* key, size_t keyLength) {
    if (!key || !keyLength) return;
    unsigned char* d = mData.data();
    const size_t n = mData.size();
    // The key repeated over whole periods into a block: the inner loop then has no wrap-around
    // and runs on wide registers.
    constexpr size_t kBlock = 4096;
    if (keyLength > kBlock / 2) {
        for (size_t i = 0, k = 0; i < n; ++i) {
            d[i] ^= key[k];
            if (++k == keyLength) k = 0;
        }
        return;
    }
    const size_t period = kBlock / keyLength * keyLength;
    unsigned char block[kBlock];
    for (size_t i = 0; i < period; ++i) block[i] = key[i % keyLength];
    size_t at = 0;
    for (; at + period <= n; at += period)
        for (size_t i = 0; i < period; ++i) d[at + i] ^= block[i];
    for (size_t i = 0; at + i < n; ++i) d[at + i] ^= block[i];
}

void binaryBuffer::xxorDontUseAnyLonger(const unsigned char* key, size_t keyLength) {
    if (!key || !keyLength) return;
    unsigned char round = 0;
    for (size_t i = 0, k = 0; i < mData.size(); ++i) {
        mData[i] ^= static_cast<unsigned char>(key[k] + round);
        if (++k == keyLength) { k = 0; ++round; }
    }
}

bool binaryBuffer::isGZCompressed() const {
    return mData.size() >= 18 && mData[0] == 0x1f && mData[1] == 0x8b && mData[2] == 8;
}

void binaryBuffer::gzCompress() {
    if (mData.size() > UINT_MAX / 2) throw unexpectedErrorException(u"gzip: %hs", "the data is too large");
    z_stream zs{};
    // 15 + 16: gzip header and trailer instead of zlib's.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw unexpectedErrorException(u"gzip: %hs", "the compressor is not available");
    // Room for the worst case, left uninitialised: only the pages deflate writes get touched.
    const size_t room = deflateBound(&zs, static_cast<uLong>(mData.size())) + 64;
    std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[room]);
    if (!out) {
        deflateEnd(&zs);
        throw std::bad_alloc();
    }
    adviseHugePages(out.get(), room);
    zs.next_in = mData.data();
    zs.avail_in = static_cast<uInt>(mData.size());
    zs.next_out = out.get();
    zs.avail_out = static_cast<uInt>(room);
    int rc = deflate(&zs, Z_FINISH);
    const size_t length = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw unexpectedErrorException(u"gzip: %hs", "compression failed");
    std::vector<unsigned char> packed;
    reserveLarge(packed, length);
    packed.assign(out.get(), out.get() + length);
    mData.swap(packed);
}

namespace {

// The expected inflated size: the last member's ISIZE (the size modulo 2^32), believed only as
// far as deflate can expand (at most 1032 to 1) and never beyond what a buffer may hold.
size_t expectedInflatedSize(const std::vector<unsigned char>& gz) {
    const unsigned char* t = gz.data() + gz.size() - 4;
    const uint64_t isize = uint64_t(t[0]) | uint64_t(t[1]) << 8 | uint64_t(t[2]) << 16 | uint64_t(t[3]) << 24;
    const uint64_t bound = uint64_t(gz.size()) * 1032 + 64;
    return static_cast<size_t>(std::min<uint64_t>(isize, std::min<uint64_t>(bound, UINT_MAX)));
}

} // namespace

bool binaryBuffer::gzUncompress(const cancelCallback& cancel) {
    if (!isGZCompressed()) throw unexpectedErrorException(u"gzip: %hs", "the data is not gzip-compressed");
    if (mData.size() > UINT_MAX) throw unexpectedErrorException(u"gzip: %hs", "the data is too large");
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK)
        throw unexpectedErrorException(u"gzip: %hs", "the decompressor is not available");
    // Ended on every way out: a cancel callback that throws, or a buffer that cannot grow.
    const std::unique_ptr<z_stream, int (*)(z_stream*)> ending(&zs, &inflateEnd);
    zs.next_in = mData.data();
    zs.avail_in = static_cast<uInt>(mData.size());
    // Inflated straight into room for the expected size; it grows only for concatenated
    // members or a size beyond 4 GiB. The room is taken a step of 1 MiB at a time as inflate
    // fills it (a cancel check after each): a cut or damaged trailer can state 1032 times the
    // data, and filling that first cost as much memory before the stream was found broken.
    const size_t expected = std::max<size_t>(expectedInflatedSize(mData), 1);
    std::vector<unsigned char> out;
    reserveLarge(out, expected);
    constexpr size_t kStep = 1 << 20;
    size_t produced = 0;
    int rc;
    bool cancelled = false;
    for (;;) {
        if (produced == out.size()) {
            const size_t held = out.capacity();
            if (produced == held) reserveLarge(out, held < UINT_MAX / 2 ? held * 2 : held + (size_t(1) << 30));
            out.resize(std::min(out.capacity(), produced + kStep));
        }
        zs.next_out = out.data() + produced;
        zs.avail_out = static_cast<uInt>(out.size() - produced);
        const uInt room = zs.avail_out;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_NEED_DICT) rc = Z_DATA_ERROR;
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        produced += room - zs.avail_out;
        if (cancel && cancel()) { cancelled = true; break; }
        if (rc == Z_STREAM_END) {
            // Concatenated members follow one another, as gunzip takes them; anything else after
            // the end is padding.
            if (zs.avail_in < 18 || zs.next_in[0] != 0x1f || zs.next_in[1] != 0x8b) break;
            inflateReset(&zs);
            continue;
        }
        if (zs.avail_in == 0 && zs.avail_out != 0) { rc = Z_BUF_ERROR; break; }
    }
    if (cancelled) return false;
    if (rc == Z_DATA_ERROR) throw unexpectedErrorException(u"gzip: %hs", "the compressed data is corrupt");
    if (rc != Z_STREAM_END) throw unexpectedErrorException(u"gzip: %hs", "the compressed data is incomplete");
    out.resize(produced);
    mData.swap(out);
    return true;
}

void calcCrc32::crc(const void* data, size_t byteCount) {
    // zlib complements before and after; undo both to keep the raw register.
    uLong c = static_cast<uLong>(~mReg) & 0xFFFFFFFFul;
    const auto* p = static_cast<const Bytef*>(data);
    while (byteCount) {
        uInt n = static_cast<uInt>(std::min<size_t>(byteCount, UINT_MAX));
        c = crc32(c, p, n);
        p += n;
        byteCount -= n;
    }
    mReg = ~static_cast<uint32_t>(c);
}

} // namespace qx
