/*
 * Makes random 128-bit identifiers and converts them to and from braced, hyphenated hexadecimal
 * text. The writer and the parser walk the same group table, so text from toString reads back to
 * the same bytes in the same order.
 */
#include "qx/guid.h"
#include <random>

namespace qx {

guid guid::create() {
    // One generator per thread, seeded from the system's entropy source.
    thread_local std::mt19937_64 gen([] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }());
    guid g;
    for (size_t i = 0; i < 16; i += 8) {
        uint64_t r = gen();
        for (size_t k = 0; k < 8; ++k) g.mBytes[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
    // The upper four bits become 4 and the lower four stay random: 0xA7 turns into 0x47.
    g.mBytes[6] = static_cast<uint8_t>((g.mBytes[6] & 0x0F) | 0x40); // version 4
    g.mBytes[8] = static_cast<uint8_t>((g.mBytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return g;
}

namespace {
// Bytes per group; they sum to 16, giving 32 digits and 4 hyphens, 36 characters without braces.
constexpr size_t kGroups[] = {4, 2, 2, 2, 6};

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}
} // namespace

qx::string guid::toString() const {
    static const char16_t digits[] = u"0123456789ABCDEF";
    qx::string s(u"{");
    size_t b = 0;
    for (size_t g = 0; g < 5; ++g) {
        if (g) s.push_back(u'-');
        for (size_t k = 0; k < kGroups[g]; ++k, ++b) {
            s.push_back(digits[mBytes[b] >> 4]);
            s.push_back(digits[mBytes[b] & 15]);
        }
    }
    s.push_back(u'}');
    return s;
}

bool guid::fromString(const qx::string& text, guid& out) {
    std::u16string_view t(text);
    // Braces count only as a pair; a lone one fails the length test or the digit test.
    if (t.size() == 38 && t.front() == u'{' && t.back() == u'}') t = t.substr(1, 36);
    if (t.size() != 36) return false;
    guid g;
    size_t pos = 0, b = 0;
    for (size_t grp = 0; grp < 5; ++grp) {
        if (grp && t[pos++] != u'-') return false;
        for (size_t k = 0; k < kGroups[grp]; ++k, ++b, pos += 2) {
            int hi = hexValue(t[pos]), lo = hexValue(t[pos + 1]);
            if (hi < 0 || lo < 0) return false;
            g.mBytes[b] = static_cast<uint8_t>(hi * 16 + lo);
        }
    }
    // Assigned only after the whole text has parsed, so a failed call leaves out untouched.
    out = g;
    return true;
}

} // namespace qx
