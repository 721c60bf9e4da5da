// Constants and little-endian access for the compound-document container.
#pragma once
#include <cstdint>
#include <cstring>

namespace qx::cfb {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kMaxRegular = 0xFFFFFFFAu;
constexpr uint32_t kDifatSector = 0xFFFFFFFCu;
constexpr uint32_t kFatSector = 0xFFFFFFFDu;
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kFree = 0xFFFFFFFFu;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;
constexpr uint32_t kHeaderDifat = 109;    // FAT sector numbers held by the header
constexpr uint32_t kMiniCutoff = 4096;    // smaller streams live in the mini stream
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kEntrySize = 128;
constexpr uint32_t kMaxNameChars = 31;

enum entryType : uint8_t { kEmpty = 0, kStorage = 1, kStream = 2, kRoot = 5 };

// Header and directory-entry field offsets.
namespace hdr {
constexpr size_t minorVersion = 24, majorVersion = 26, byteOrder = 28, sectorShift = 30, miniShift = 32;
constexpr size_t dirSectorCount = 40, fatSectorCount = 44, firstDirSector = 48, miniCutoff = 56;
constexpr size_t firstMiniFat = 60, miniFatCount = 64, firstDifat = 68, difatCount = 72, difat = 76;
}
namespace ent {
constexpr size_t name = 0, nameLength = 64, type = 66, color = 67, left = 68, right = 72, child = 76;
constexpr size_t start = 116, size = 120;
}

inline uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void put16(unsigned char* p, uint16_t v) { p[0] = static_cast<unsigned char>(v); p[1] = static_cast<unsigned char>(v >> 8); }
inline void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The container's own name order: shorter names first, then code unit by code unit upper-cased.
inline char16_t upperUnit(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
}

} // namespace qx::cfb
