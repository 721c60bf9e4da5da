// The CRC module against zlib's CRC-32 of the bytes it is meant to feed.
#include <dlfcn.h>
#include <cstring>
#include <cstdint>
#include "test_mod_support.h"

using namespace modtest;
using qx::script::scriptcontext;

namespace {

// zlib, found at run time: the test program does not link it itself.
uint32_t zlibCrc(const std::vector<unsigned char>& bytes) {
    using crcFn = unsigned long (*)(unsigned long, const unsigned char*, unsigned int);
    // The lookup runs once, on the first call, and its outcome, even a null, is kept for later
    // calls. The library is never closed, so the pointer stays valid.
    static crcFn fn = [] {
        void* lib = dlopen("libz.so.1", RTLD_NOW);
        void* sym = lib ? dlsym(lib, "crc32") : nullptr;
        crcFn f = nullptr;
        std::memcpy(&f, &sym, sizeof f);  // object pointer to function pointer, portably
        return f;
    }();
    // The 0 returned here is also the CRC of no bytes, so a comparison could pass by chance; the
    // recorded failure prevents that.
    if (!fn) {
        ADD_FAILURE() << "zlib not found";
        return 0;
    }
    return static_cast<uint32_t>(fn(0, bytes.data(), static_cast<unsigned int>(bytes.size())));
}

// Each text's UTF-16 units low byte first, each followed by a zero unit.
std::vector<unsigned char> fedBytes(std::initializer_list<std::u16string_view> texts) {
    // "ab" becomes 61 00 62 00 00 00, and the euro sign, U+20AC, becomes AC 20.
    std::vector<unsigned char> out;
    for (std::u16string_view t : texts) {
        for (char16_t c : t) {
            out.push_back(static_cast<unsigned char>(c & 0xFF));
            out.push_back(static_cast<unsigned char>(c >> 8));
        }
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

// The type check does not stop the test, so a wrong type gives 0 instead of a null dereference.
uint32_t checksum(const qx::genericValue& v) {
    EXPECT_TRUE(v.is<qx::ulong32>()) << v.type().name();
    const auto* p = v.ptr<qx::ulong32>();
    return p ? static_cast<uint32_t>(*p) : 0;
}

} // namespace

TEST(ModCrc, ChecksumIsTheStandardCrcOfTheFedBytes) {
    scriptcontext context;
    // The explicit length 5 keeps the zero unit inside the string. Its row expects the bytes of
    // "ab" alone: feeding stops at the first zero unit.
    setVar(context, "zeroinside", qx::genericValue(qx::string(u"ab\0cd", 5)));
    // The "abc" row spells its bytes out, which keeps it independent of fedBytes. Adding "ab" and
    // then "c" is not the same as adding "abc", since each text brings its own closing zero unit.
    struct row {
        const char* script;
        std::vector<unsigned char> bytes;
    } rows[] = {
        {"calccrc_result(calccrc_create())", {}},
        {R"(calccrc_result(calccrc_add(calccrc_create(), "abc")))", {0x61, 0, 0x62, 0, 0x63, 0, 0, 0}},
        {R"(calccrc_result(calccrc_add(calccrc_create(), "")))", {0, 0}},
        {R"(calccrc_result(calccrc_add(calccrc_add(calccrc_create(), "ab"), "c")))", fedBytes({u"ab", u"c"})},
        {R"(calccrc_result(calccrc_add(calccrc_create("ignored"), "€ä")))", fedBytes({u"€ä"})},
        {"calccrc_result(calccrc_add(calccrc_create(), zeroinside))", fedBytes({u"ab"})},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(checksum(run(r.script, context)), zlibCrc(r.bytes));
    }
    EXPECT_EQ(checksum(run("calccrc_result(calccrc_create())")), 0u);
    // Guards against feeding one byte per character: "abc" must count as eight bytes, not three.
    EXPECT_NE(checksum(run(R"(calccrc_result(calccrc_add(calccrc_create(), "abc")))")),
              zlibCrc({0x61, 0x62, 0x63}));
}

TEST(ModCrc, StatesAreValuesThatCallsDoNotChange) {
    scriptcontext context;
    setVar(context, "s", run("calccrc_create()"));
    run(R"(calccrc_add(s, "x"))", context);  // result dropped: s stays the fresh state
    EXPECT_EQ(checksum(run("calccrc_result(s)", context)), 0u);

    // Only storing the returned state back into s moves it on. Reading the result twice then shows
    // that calccrc_result does not alter the state either.
    context.setVariable(qx::scString(u"s"), run(R"(calccrc_add(s, "abc"))", context));
    const uint32_t once = checksum(run("calccrc_result(s)", context));
    EXPECT_EQ(checksum(run("calccrc_result(s)", context)), once);
    EXPECT_EQ(once, zlibCrc(fedBytes({u"abc"})));
}

TEST(ModCrc, TopBitStaysPositive) {
    // Find a text whose checksum has the top bit set; the script sees it as ulong.
    for (char c = 'a'; c <= 'z'; ++c) {
        const std::string script = std::string("calccrc_result(calccrc_add(calccrc_create(), \"") + c + "\"))";
        qx::genericValue v = run(script);
        if (checksum(v) & 0x80000000u) {
            // Printed as a signed 32-bit number, such a checksum would be negative: 0x80000000
            // would read -2147483648 instead of 2147483648.
            EXPECT_EQ(text(v), std::to_string(checksum(v)));
            return;
        }
    }
    // Without a suitable letter the test would have checked nothing, so it fails rather than
    // passing silently.
    FAIL() << "no checksum with the top bit set";
}

// A text that reads as a number is no substitute for a state. In the last row both arguments are
// unusable, and the state is the one reported.
TEST(ModCrc, Failures) {
    struct row {
        const char* script;
        const char* message;
    } rows[] = {
        {R"(calccrc_add("5", "x"))", "Error retrieving calccrc32"},
        {R"(calccrc_result("7"))", "Error retrieving calccrc32"},
        {R"(calccrc_add(calccrc_create(), arr))", "Error retrieving value"},
        {R"(calccrc_add(arr, arr))", "Error retrieving calccrc32"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        scriptcontext context;
        setVar(context, "arr", qx::genericValue(qx::genericArray{}));
        expectFailureKeepsResult(r.script, r.message, context);
    }
    EXPECT_NE(parseFailure("calccrc_add(calccrc_create())").find("calccrc_add: Number of parameters < 2"),
              std::string::npos);
}
