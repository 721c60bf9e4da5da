#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include "qx/binaryBuffer.h"
#include "qx/bytesMemo.h"
#include <memory>
#include "tempFolder.h"

namespace {

qx::binaryBuffer bufferOf(const std::string& s) {
    qx::binaryBuffer b;
    b.write(s.data(), s.size());
    return b;
}

std::string textOf(const qx::binaryBuffer& b) { return std::string(b.data(), b.data() + b.size()); }

TEST(Crc32, KnownValues) {
    struct { const char* text; uint32_t crc; } cases[] = {
        {"", 0x00000000u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto& c : cases) {
        qx::calcCrc32 r;
        r.crc(c.text, std::strlen(c.text));
        EXPECT_EQ(~r.value(), c.crc) << c.text;
    }
}

TEST(Crc32, IncrementalFeedingEqualsOneCall) {
    qx::calcCrc32 whole, parts;
    whole.crc("123456789", 9);
    parts.crc("1234", 4);
    parts.crc("", 0);
    parts.crc("56789", 5);
    EXPECT_EQ(whole, parts);
    EXPECT_EQ(qx::calcCrc32().value(), 0xFFFFFFFFu);
}

TEST(BinaryBuffer, WriteAndReadWithCursor) {
    qx::binaryBuffer b = bufferOf("abcdef");
    char out[4] = {};
    size_t cursor = 0;
    EXPECT_EQ(b.read(cursor, out, 4), 4u);
    EXPECT_EQ(std::string(out, 4), "abcd");
    EXPECT_EQ(b.read(cursor, out, 4), 2u);
    EXPECT_EQ(b.read(cursor, out, 4), 0u);
    EXPECT_EQ(cursor, 6u);
}

TEST(BinaryBuffer, XorWithRepeatingKeyRoundTrips) {
    const std::string plain = "script text that is longer than the key";
    qx::binaryBuffer b = bufferOf(plain), key = bufferOf("k3y");
    b.xxor(key);
    EXPECT_EQ(b.data()[0], static_cast<unsigned char>('s' ^ 'k'));
    EXPECT_EQ(b.data()[3], static_cast<unsigned char>('i' ^ 'k'));  // key starts again
    b.xxor(key);
    EXPECT_EQ(textOf(b), plain);
}

TEST(BinaryBuffer, GzipRoundTrip) {
    for (size_t n : {size_t(0), size_t(1), size_t(100000)}) {
        std::string data;
        for (size_t i = 0; i < n; ++i) data += static_cast<char>((i * 7919) % 251);
        qx::binaryBuffer b = bufferOf(data);
        EXPECT_FALSE(b.isGZCompressed());
        b.gzCompress();
        EXPECT_TRUE(b.isGZCompressed());
        ASSERT_TRUE(b.gzUncompress());
        EXPECT_EQ(textOf(b), data);
    }
}

TEST(BinaryBuffer, CorruptGzipThrows) {
    qx::binaryBuffer good = bufferOf(std::string(5000, 'x') + "tail");
    good.gzCompress();

    qx::binaryBuffer notGz = bufferOf("plain text, not compressed at all");
    EXPECT_THROW(notGz.gzUncompress(), qx::unexpectedErrorException);

    qx::binaryBuffer cut;
    cut.write(good.data(), good.size() / 2);
    EXPECT_THROW(cut.gzUncompress(), qx::unexpectedErrorException);

    qx::binaryBuffer flipped = good;
    flipped.data()[flipped.size() - 6] ^= 0xFF;  // the CRC of the trailer
    EXPECT_THROW(flipped.gzUncompress(), qx::unexpectedErrorException);
    EXPECT_EQ(flipped.size(), good.size());  // untouched on failure
}

// Resident memory of this process, from the kernel's page counts.
size_t residentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%lu %lu", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// The trailer of a cut or damaged stream may state far more than its data gives (here 1 GiB for
// 3 MiB that do not compress): memory follows what is inflated, not what the trailer says.
TEST(BinaryBuffer, OverstatedSizeTakesNoMemoryAheadOfTheData) {
    std::string data(size_t(3) << 20, '\0');
    uint32_t x = 1;
    for (char& c : data) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    qx::binaryBuffer b = bufferOf(data);
    b.gzCompress();
    std::memcpy(b.data() + b.size() - 4, "\x00\x00\x00\x40", 4);
    const size_t before = residentBytes();
    size_t most = before;
    const auto watch = [&] {
        most = std::max(most, residentBytes());
        return false;
    };
    EXPECT_THROW(b.gzUncompress(watch), qx::unexpectedErrorException);
    EXPECT_GT(most, 0u);
    EXPECT_LT(most - before, size_t(64) << 20);
}

TEST(BinaryBuffer, UncompressCanBeCancelled) {
    qx::binaryBuffer b = bufferOf(std::string(200000, 'q'));
    b.gzCompress();
    qx::binaryBuffer before = b;
    EXPECT_FALSE(b.gzUncompress([] { return true; }));
    EXPECT_EQ(b, before);
}

// A stop at the first, a middle or the last question, or a callback that throws, leaves the
// compressed bytes as they were; the decompressor is let go every time (the leak check sees it).
TEST(BinaryBuffer, UncompressStoppedAnywhereKeepsTheBuffer) {
    std::string data(3500000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
    qx::binaryBuffer packed = bufferOf(data);
    packed.gzCompress();
    int questions = 0;
    qx::binaryBuffer whole = packed;
    ASSERT_TRUE(whole.gzUncompress([&] { ++questions; return false; }));
    ASSERT_GE(questions, 3);
    for (int stopAt : {1, questions / 2 + 1, questions}) {
        for (bool throws : {false, true}) {
            qx::binaryBuffer b = packed;
            int asked = 0;
            auto cancel = [&]() -> bool {
                if (++asked < stopAt) return false;
                if (throws) throw std::runtime_error("stop");
                return true;
            };
            if (throws) EXPECT_THROW(b.gzUncompress(cancel), std::runtime_error) << stopAt;
            else EXPECT_FALSE(b.gzUncompress(cancel)) << stopAt;
            EXPECT_EQ(asked, stopAt);
            EXPECT_EQ(b, packed) << stopAt << " " << throws;
        }
    }
}

TEST(BinaryBuffer, FileRoundTripAndErrors) {
    tempFolder t;
    qx::file f(t.q(), u"data.bin");
    qx::binaryBuffer b = bufferOf(std::string("\0\1\2zzz", 6));
    b.writeToFile(f);
    qx::binaryBuffer back;
    ASSERT_TRUE(back.readFromFile(f));
    EXPECT_EQ(back, b);
    EXPECT_THROW(back.readFromFile(qx::file(t.q(), u"missing.bin")), qx::fileNotFoundException);
    EXPECT_TRUE(back.empty());
    EXPECT_THROW(b.writeToFile(qx::file(t.q(), u"no/such/folder.bin")), qx::writeFileException);
}

// A read that throws half-way (here its cancel callback) gives its file back.
TEST(BinaryBuffer, ReadThatThrowsClosesTheFile) {
    tempFolder t;
    qx::file f(t.q(), u"data.bin");
    bufferOf("some bytes").writeToFile(f);
    auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
    };
    const auto before = openFiles();
    for (int i = 0; i < 20; ++i) {
        qx::binaryBuffer b;
        EXPECT_THROW(b.readFromFile(f, []() -> bool { throw std::runtime_error("stop"); }), std::runtime_error);
    }
    EXPECT_EQ(openFiles(), before);
}

// A kept parse answers only for its own key and exactly its own bytes; a key keeps one parse; the
// least recently used goes first; a forgotten parse is gone.
TEST(BytesMemo, AnswersOnlyForTheSameKeyAndBytes) {
    using parse = std::shared_ptr<int>;
    qx::bytesMemo<std::string, parse> memo(2);
    const std::vector<unsigned char> ab{'a', 'b'}, abc{'a', 'b', 'c'}, ax{'a', 'x'};
    auto found = [&](const char* key, const std::vector<unsigned char>& bytes) {
        const parse p = memo.find(key, bytes.data(), bytes.size());
        return p ? *p : -1;
    };
    memo.keep("one", ab, std::make_shared<int>(1));
    EXPECT_EQ(found("one", ab), 1);
    EXPECT_EQ(found("one", abc), -1); // longer
    EXPECT_EQ(found("one", ax), -1);  // same length, other bytes
    EXPECT_EQ(found("two", ab), -1);  // other key
    memo.keep("one", ax, std::make_shared<int>(2));
    EXPECT_EQ(found("one", ab), -1); // replaced, not kept beside
    EXPECT_EQ(found("one", ax), 2);
    memo.keep("two", ab, std::make_shared<int>(3));
    EXPECT_EQ(found("one", ax), 2); // "one" now the most recent
    memo.keep("three", ab, std::make_shared<int>(4));
    EXPECT_EQ(found("two", ab), -1); // least recent, gone
    EXPECT_EQ(found("one", ax), 2);
    EXPECT_EQ(found("three", ab), 4);
    memo.forget("one");
    EXPECT_EQ(found("one", ax), -1);
    EXPECT_EQ(found("three", ab), 4);
}

} // namespace
