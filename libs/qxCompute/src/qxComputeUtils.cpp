#include "qxCompute/qxComputeUtils.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include "qx/string.h"

namespace qxCompute::utils {

namespace {

// The system takes a path up to its first zero: "keep.pgm" followed by a zero and ".tmp" would
// act on keep.pgm. Such a path names no file (false).
bool utf8Path(const std::wstring& path, std::string& out) {
    if (path.find(L'\0') != std::wstring::npos) return false;
    out = qx::string::fromWide(path).toUtf8();
    return true;
}

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The bytes of a file held in memory.
class memorySource {
public:
    memorySource(const unsigned char* p, size_t n) : mP(p), mN(n) {}
    int peek() const { return mPos < mN ? mP[mPos] : EOF; }
    void next() { ++mPos; }
    size_t offset() const { return mPos; }

private:
    const unsigned char* mP;
    size_t mN, mPos = 0;
};

// A file read on byte by byte from its start, no further than the size it had when opened: a
// header, however long its comments, is read without being held.
class fileSource {
public:
    fileSource(std::FILE* f, size_t size) : mF(f), mSize(size) {}
    int peek() {
        if (mAhead == kNone) mAhead = mPos < mSize ? std::getc(mF) : EOF;
        return mAhead;
    }
    void next() {
        if (peek() != EOF) ++mPos;
        mAhead = kNone;
    }
    size_t offset() const { return mPos; }

private:
    static constexpr int kNone = EOF - 1;
    std::FILE* mF;
    size_t mSize;
    int mAhead = kNone;
    size_t mPos = 0;
};

// The header's tokens: white space and "#" comments (to the end of the line) between them.
template <class Source>
class headerReader {
public:
    explicit headerReader(Source& s) : mS(s) {}
    bool magic() {
        if (mS.peek() != 'P') return false;
        mS.next();
        if (mS.peek() != '5') return false;
        mS.next();
        return true;
    }
    bool number(uint32_t& out, uint32_t least, uint32_t most) {
        if (!skipSpaceAndComments()) return false; // tokens must be apart
        uint64_t v = 0;
        size_t digits = 0;
        for (int c; (c = mS.peek()) >= '0' && c <= '9'; mS.next()) {
            v = v * 10 + (c - '0');
            if (v > most) return false;
            ++digits;
        }
        if (!digits || v < least) return false;
        out = static_cast<uint32_t>(v);
        return true;
    }
    // The single white-space byte that ends the header.
    bool rasterStart(size_t& at) {
        if (!isSpace(mS.peek())) return false;
        mS.next();
        at = mS.offset();
        return true;
    }

private:
    // True when anything was skipped.
    bool skipSpaceAndComments() {
        const size_t start = mS.offset();
        for (int c; (c = mS.peek()) != EOF;) {
            if (isSpace(c)) {
                mS.next();
            } else if (c == '#') {
                while ((c = mS.peek()) != EOF && c != '\n' && c != '\r') mS.next();
            } else {
                break;
            }
        }
        return mS.offset() != start;
    }
    Source& mS;
};

constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

void swapPairs(unsigned char* p, size_t samples) {
    for (size_t i = 0; i < samples; ++i) std::swap(p[2 * i], p[2 * i + 1]);
}

struct pgmHeader {
    uint32_t width = 0, height = 0, bytesPerSample = 0;
    size_t rasterAt = 0;
    uint64_t rasterBytes = 0;
};

// False for anything but a valid header whose raster size fits the record's 32-bit view.
template <class Source>
bool parseHeader(Source& s, pgmHeader& out) {
    headerReader<Source> h(s);
    uint32_t maxValue = 0;
    if (!h.magic() || !h.number(out.width, 1, UINT32_MAX) || !h.number(out.height, 1, UINT32_MAX) ||
        !h.number(maxValue, 1, 65535) || !h.rasterStart(out.rasterAt))
        return false;
    out.bytesPerSample = maxValue > 255 ? 2 : 1;
    out.rasterBytes = uint64_t(out.width) * out.height * out.bytesPerSample;
    return out.rasterBytes <= std::numeric_limits<uint32_t>::max();
}

PortableGraymap recordOf(const pgmHeader& h, unsigned char* data) {
    PortableGraymap g;
    g.width = h.width;
    g.height = h.height;
    g.bytesPerSample = h.bytesPerSample;
    g.data = data;
    if (h.bytesPerSample == 2 && kLittleEndianHost) swapPairs(data, h.rasterBytes / 2);
    return g;
}
} // namespace

PortableGraymap PortableGraymap::FromMemory(const void* bytes, size_t size) {
    if (!bytes) return {};
    memorySource s(static_cast<const unsigned char*>(bytes), size);
    pgmHeader h;
    if (!parseHeader(s, h)) return {};
    // Refused before anything is allocated when the raster is not all there.
    if (h.rasterBytes > size - h.rasterAt) return {};
    auto* data = new unsigned char[h.rasterBytes];
    std::memcpy(data, static_cast<const unsigned char*>(bytes) + h.rasterAt, h.rasterBytes);
    return recordOf(h, data);
}

PortableGraymap PortableGraymap::FromFile(const std::wstring& path) {
    std::string name;
    if (!utf8Path(path, name)) return {};
    // Opened without waiting: a named pipe would hold the open until some process wrote to it.
    // Only a regular file has the size the raster is checked against.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat st;
    std::FILE* f = nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(f = ::fdopen(fd, "rb"))) {
        ::close(fd);
        return {};
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, &std::fclose);
    const size_t size = static_cast<size_t>(st.st_size);
    fileSource s(f, size);
    pgmHeader h;
    if (!parseHeader(s, h)) return {};
    // The file's size bounds the buffer: a raster that is not all there is refused first.
    if (h.rasterBytes > size - h.rasterAt) return {};
    std::unique_ptr<unsigned char[]> data(new unsigned char[h.rasterBytes]);
    if (std::fread(data.get(), 1, h.rasterBytes, f) != h.rasterBytes) return {};
    return recordOf(h, data.release());
}

void PortableGraymap::LoadDataFromMemory(const void* source, uint64_t size) {
    if (size == 0 || !data) return;
    const uint64_t capacity = uint64_t(width) * height * bytesPerSample;
    if (source && size <= capacity) std::memcpy(data, source, static_cast<size_t>(size));
    else std::memset(data, 0, static_cast<size_t>(capacity));
}

void PortableGraymap::ToFile(const std::wstring& path, PortableGraymap& image) {
    const uint32_t bps = image.bytesPerSample;
    const uint64_t samples = uint64_t(image.width) * image.height;
    // No samples (a width or height of 0): a header alone is no graymap the reader takes.
    if (!image.data || (bps != 1 && bps != 2) || samples == 0) return;
    std::string name;
    if (!utf8Path(path, name)) return;
    // Opened without waiting, and only a regular file is written: a named pipe under the name
    // would hold the caller until some process opened it for reading.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return;
    struct stat st;
    std::FILE* f = nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(f = ::fdopen(fd, "wb"))) {
        ::close(fd);
        return;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, &std::fclose);
    std::fprintf(f, "P5\n %s\n %u\n %u\n %d\n", "# this is a binary pgm file", image.width, image.height,
                 (1 << (8 * bps)) - 1);
    if (bps == 2) {
        // Memory holds machine order; the file is most significant byte first. Swapped a block
        // at a time: a second copy of a large image need not fit in memory.
        unsigned char block[1 << 16];
        constexpr uint64_t perBlock = sizeof block / 2;
        for (uint64_t at = 0; at < samples; at += perBlock) {
            const size_t n = static_cast<size_t>(std::min(perBlock, samples - at));
            std::memcpy(block, image.data + 2 * at, 2 * n);
            if (kLittleEndianHost) swapPairs(block, n);
            if (std::fwrite(block, 2, n, f) != n) return;
        }
    } else {
        std::fwrite(image.data, 1, samples, f);
    }
}

void PortableGraymap::Release() {
    delete[] data;
    *this = PortableGraymap{};
}

} // namespace qxCompute::utils
