#include "qxCompute/qxComputeUtils.h"
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>
#include "qx/string.h"

namespace qxCompute::utils {

namespace {

std::string utf8Path(const std::wstring& path) { return qx::string::fromWide(path).toUtf8(); }

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The header's tokens: white space and "#" comments (to the end of the line) between them.
class headerReader {
public:
    headerReader(const unsigned char* p, size_t n) : mP(p), mN(n) {}
    bool magic() {
        if (mN < 2 || mP[0] != 'P' || mP[1] != '5') return false;
        mPos = 2;
        return true;
    }
    bool number(uint32_t& out, uint32_t least, uint32_t most) {
        const size_t start = mPos;
        skipSpaceAndComments();
        if (mPos == start) return false; // tokens must be apart
        uint64_t v = 0;
        size_t digits = 0;
        while (mPos < mN && mP[mPos] >= '0' && mP[mPos] <= '9') {
            v = v * 10 + (mP[mPos++] - '0');
            if (v > most) return false;
            ++digits;
        }
        if (!digits || v < least) return false;
        out = static_cast<uint32_t>(v);
        return true;
    }
    bool atEnd() const { return mPos >= mN; }
    // The single white-space byte that ends the header.
    bool rasterStart(size_t& at) {
        if (mPos >= mN || !isSpace(mP[mPos])) return false;
        at = mPos + 1;
        return true;
    }

private:
    void skipSpaceAndComments() {
        while (mPos < mN) {
            if (isSpace(mP[mPos])) {
                ++mPos;
            } else if (mP[mPos] == '#') {
                while (mPos < mN && mP[mPos] != '\n' && mP[mPos] != '\r') ++mPos;
            } else {
                break;
            }
        }
    }
    const unsigned char* mP;
    size_t mN, mPos = 0;
};

constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

void swapPairs(unsigned char* p, size_t samples) {
    for (size_t i = 0; i < samples; ++i) std::swap(p[2 * i], p[2 * i + 1]);
}

} // namespace

namespace {
struct pgmHeader {
    uint32_t width = 0, height = 0, bytesPerSample = 0;
    size_t rasterAt = 0;
    uint64_t rasterBytes = 0;
};

// False for anything but a valid header whose raster size fits the record's 32-bit view;
// ranOut tells whether the bytes ended inside the header (more bytes might complete it).
bool parseHeader(const unsigned char* p, size_t size, pgmHeader& out, bool* ranOut = nullptr) {
    headerReader h(p, size);
    uint32_t maxValue = 0;
    if (!h.magic() || !h.number(out.width, 1, UINT32_MAX) || !h.number(out.height, 1, UINT32_MAX) ||
        !h.number(maxValue, 1, 65535) || !h.rasterStart(out.rasterAt)) {
        if (ranOut) *ranOut = h.atEnd();
        return false;
    }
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
    pgmHeader h;
    if (!bytes || !parseHeader(static_cast<const unsigned char*>(bytes), size, h)) return {};
    // Refused before anything is allocated when the raster is not all there.
    if (h.rasterBytes > size - h.rasterAt) return {};
    auto* data = new unsigned char[h.rasterBytes];
    std::memcpy(data, static_cast<const unsigned char*>(bytes) + h.rasterAt, h.rasterBytes);
    return recordOf(h, data);
}

PortableGraymap PortableGraymap::FromFile(const std::wstring& path) {
    std::FILE* f = std::fopen(utf8Path(path).c_str(), "rb");
    if (!f) return {};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, &std::fclose);
    if (std::fseek(f, 0, SEEK_END) != 0) return {};
    const long end = std::ftell(f);
    if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) return {};
    const size_t size = static_cast<size_t>(end);
    // The header from the first bytes; the raster straight into the record's buffer.
    std::vector<unsigned char> head(std::min<size_t>(size, 1 << 16));
    if (std::fread(head.data(), 1, head.size(), f) != head.size()) return {};
    pgmHeader h;
    bool ranOut = false;
    if (!parseHeader(head.data(), head.size(), h, &ranOut)) {
        // Only a header cut by the block is read again whole, never any other file.
        if (head.size() == size || !ranOut) return {};
        // A header longer than the first bytes (long comments): read it all.
        std::vector<unsigned char> all(size);
        if (std::fseek(f, 0, SEEK_SET) != 0 || std::fread(all.data(), 1, size, f) != size) return {};
        return FromMemory(all.data(), all.size());
    }
    if (h.rasterBytes > size - h.rasterAt) return {};
    std::unique_ptr<unsigned char[]> data(new unsigned char[h.rasterBytes]);
    const size_t inHead = std::min<size_t>(head.size() - h.rasterAt, h.rasterBytes);
    std::memcpy(data.get(), head.data() + h.rasterAt, inHead);
    const size_t rest = h.rasterBytes - inHead;
    if (rest && std::fread(data.get() + inHead, 1, rest, f) != rest) return {};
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
    if (!image.data || (bps != 1 && bps != 2)) return;
    const uint64_t samples = uint64_t(image.width) * image.height;
    std::FILE* f = std::fopen(utf8Path(path).c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P5\n %s\n %u\n %u\n %d\n", "# this is a binary pgm file", image.width, image.height,
                 (1 << (8 * bps)) - 1);
    if (bps == 2) {
        // Memory holds machine order; the file is most significant byte first.
        std::unique_ptr<unsigned char[]> copy(new unsigned char[samples * 2]);
        std::memcpy(copy.get(), image.data, samples * 2);
        if (kLittleEndianHost) swapPairs(copy.get(), samples);
        std::fwrite(copy.get(), 2, samples, f);
    } else {
        std::fwrite(image.data, 1, samples, f);
    }
    std::fclose(f);
}

void PortableGraymap::Release() {
    delete[] data;
    *this = PortableGraymap{};
}

} // namespace qxCompute::utils
