/*
 * Checks reading and writing of binary PGM images, from memory and from disk, against exact bytes.
 * A failed read is told by a null data pointer, while ToFile gives no result, so its effect is
 * checked by reading the file afterwards. Graymaps that were read go into the image holder, which
 * releases them; those built over local arrays only borrow their samples and must stay out of it.
 * The later tests cover files larger than the reader's first block and paths that name no regular
 * file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include "qxCompute/qxComputeUtils.h"
#include "tempFolder.h"

namespace {

using qxCompute::utils::PortableGraymap;

// Widens byte by byte without decoding, so it suits ASCII paths only.
std::wstring widePath(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Holds one graymap that was read and releases it at the end of the scope, also when an ASSERT
// leaves the test early. Do not copy it: both copies would release the same data. Refused reads
// are held too, so Release has to cope with null data.
struct image {
    PortableGraymap g;
    explicit image(PortableGraymap x) : g(x) {}
    ~image() { g.Release(); }
    std::string bytes() const {
        // Widening the first factor keeps the whole product out of 32-bit arithmetic. Null data
        // gives an empty string, so a failed read shows up as a mismatch.
        return g.data ? std::string(reinterpret_cast<const char*>(g.data), size_t(g.width) * g.height * g.bytesPerSample) : "";
    }
};

// Passes the length explicitly, so zero bytes within the samples do not cut the input.
PortableGraymap fromText(const std::string& s) { return PortableGraymap::FromMemory(s.data(), s.size()); }

TEST(PortableGraymap, Headers) {
    // Exactly one whitespace byte ends the maximum; whatever follows is a sample, hence "\na" in
    // the CR LF case. From a maximum of 256 on, samples take two bytes, and the expected ones are
    // swapped because memory holds them in little-endian order. The explicit string lengths (13
    // and 15) are needed where a zero byte would otherwise end the literal.
    struct { const char* what; std::string file; uint32_t w, h, bps; std::string samples; } cases[] = {
        {"plain", std::string("P5\n2 1\n255\nab"), 2, 1, 1, "ab"},
        {"CR LF after the magic", std::string("P5\r\n2 1\n255\nab"), 2, 1, 1, "ab"},
        {"one line", std::string("P5 2 1 255\nab"), 2, 1, 1, "ab"},
        {"comments", std::string("P5\n# one\n2 # two\n1\n#three\n255\nab"), 2, 1, 1, "ab"},
        {"width and height on two lines", std::string("P5\n2\n1\n255\nab"), 2, 1, 1, "ab"},
        {"maximum 256: two bytes", std::string("P5\n1 1\n256\n\x01\x02", 13), 1, 1, 2, std::string("\x02\x01", 2)},
        {"maximum 65535", std::string("P5\n1 1\n65535\n\xff\x00", 15), 1, 1, 2, std::string("\x00\xff", 2)},
        {"CR LF after the maximum: the LF is a sample", std::string("P5\n2 1\n255\r\nab"), 2, 1, 1, "\na"},
        {"surplus ignored", std::string("P5\n2 1\n255\nabcdef"), 2, 1, 1, "ab"},
        {"own output", std::string("P5\n # this is a binary pgm file\n 2\n 1\n 255\nab"), 2, 1, 1, "ab"},
    };
    for (const auto& c : cases) {
        image g(fromText(c.file));
        ASSERT_NE(g.g.data, nullptr) << c.what;
        EXPECT_EQ(g.g.width, c.w) << c.what;
        EXPECT_EQ(g.g.height, c.h) << c.what;
        EXPECT_EQ(g.g.bytesPerSample, c.bps) << c.what;
        EXPECT_EQ(g.bytes(), c.samples) << c.what;
    }
}

TEST(PortableGraymap, RefusedFiles) {
    // Several rows aim at arithmetic that wraps: 4294967296 is 2^32 and would become 0 in 32 bits,
    // as would 65536 * 65536, and 4294967295 squared times two bytes goes beyond even 64 bits. The
    // row "one short" needs 2 * 2 = 4 samples and has 3.
    struct { const char* what; std::string file; } cases[] = {
        {"plain graymap", "P2\n2 1\n255\n1 2\n"},
        {"no separation", "P52 1 255\nab"},
        {"no maximum", "P5\n2 1\n"},
        {"raster one short", "P5\n2 2\n255\nabc"},
        {"width 0", "P5\n0 1\n255\n"},
        {"maximum 0", "P5\n1 1\n0\na"},
        {"maximum 65536", "P5\n1 1\n65536\nab"},
        {"no byte after the maximum", "P5\n1 1\n255"},
        {"letters for numbers", "P5\nx 1\n255\na"},
        {"number beyond 32 bits", "P5\n4294967296 1\n255\na"},
        {"size beyond 32 bits", "P5\n65536 65536\n255\nab"},
        {"size far beyond the file", "P5\n4294967295 4294967295\n65535\nab"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        image g(fromText(c.file));
        // A refused file must leave the other fields at zero as well, not half filled from the
        // header.
        EXPECT_EQ(g.g.data, nullptr) << c.what;
        EXPECT_EQ(g.g.width, 0u) << c.what;
        EXPECT_EQ(g.g.bytesPerSample, 0u) << c.what;
    }
    EXPECT_EQ(PortableGraymap::FromFile(L"/nonexistent/x.pgm").data, nullptr);
}

TEST(PortableGraymap, ToFileHeaderAndRoundTrips) {
    tempFolder t;
    unsigned char two[2] = {'a', 'b'};
    // The fields are width, height, bytes per sample and data; the array is only borrowed.
    PortableGraymap g{2, 1, 1, two};
    PortableGraymap::ToFile(widePath(t.at("a.pgm")), g);
    std::ifstream f(t.at("a.pgm"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(text, "P5\n # this is a binary pgm file\n 2\n 1\n 255\nab");

    // Each depth written, read and written again gives the same file; samples keep their values.
    // 300 x 120 two-byte samples are more than the writer swaps at a time.
    struct { uint32_t w, h, bps; } sizes[] = {{7, 5, 1}, {7, 5, 2}, {300, 120, 1}, {300, 120, 2}};
    // The largest case holds 300 * 120 * 2 = 72000 bytes, enough to make the writer go through its
    // swap buffer more than once.
    for (const auto [w, h, bps] : sizes) {
        std::vector<unsigned char> samples(w * h * bps);
        // 37 is odd, so the low byte runs through 256 different values before it repeats, and
        // neighbouring bytes always differ. A missed swap or a block written twice would therefore
        // change the data.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<unsigned char>(i * 37 + 11);
        PortableGraymap src{w, h, bps, samples.data()};
        PortableGraymap::ToFile(widePath(t.at("r1.pgm")), src);
        image back(PortableGraymap::FromFile(widePath(t.at("r1.pgm"))));
        ASSERT_NE(back.g.data, nullptr);
        EXPECT_EQ(back.bytes(), std::string(samples.begin(), samples.end())) << "memory view kept, bps " << bps;
        PortableGraymap::ToFile(widePath(t.at("r2.pgm")), back.g);
        std::ifstream a(t.at("r1.pgm"), std::ios::binary), b(t.at("r2.pgm"), std::ios::binary);
        // Equal files alone would not prove the samples right, since two swaps cancel out; the
        // fixed value 0x1234 below settles the byte order.
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(a)), {}), std::string((std::istreambuf_iterator<char>(b)), {}));
    }

    // Two-byte samples: machine order in memory, most significant byte first in the file.
    uint16_t value = 0x1234;
    PortableGraymap one{1, 1, 2, reinterpret_cast<unsigned char*>(&value)};
    PortableGraymap::ToFile(widePath(t.at("v.pgm")), one);
    std::ifstream v(t.at("v.pgm"), std::ios::binary);
    const std::string vt((std::istreambuf_iterator<char>(v)), {});
    EXPECT_EQ(vt.substr(vt.size() - 2), std::string("\x12\x34"));
    image read(PortableGraymap::FromFile(widePath(t.at("v.pgm"))));
    uint16_t got = 0;
    // Copied instead of cast, so nothing depends on the alignment of the data.
    std::memcpy(&got, read.g.data, 2);
    EXPECT_EQ(got, 0x1234);

    // Nothing to write: no file.
    PortableGraymap empty;
    PortableGraymap::ToFile(widePath(t.at("e.pgm")), empty);
    EXPECT_FALSE(t.file("e.pgm").exists());
    // A buffer but no samples: an image already there is left as it was.
    for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{0, 1}, {1, 0}}) {
        PortableGraymap none{w, h, 1, two};
        // The path is that of the image written first; had ToFile opened it before checking the
        // size, its content would be gone.
        PortableGraymap::ToFile(widePath(t.at("a.pgm")), none);
        image kept(PortableGraymap::FromFile(widePath(t.at("a.pgm"))));
        EXPECT_EQ(kept.bytes(), "ab") << w << " x " << h;
    }
    // The folder does not exist. There is nothing to compare; the call only has to return without
    // throwing.
    PortableGraymap::ToFile(L"/nonexistent/dir/x.pgm", g);
}

// Files beyond the first block the reader takes: the raster read on, a long header read whole.
TEST(PortableGraymap, FilesBeyondTheFirstBlock) {
    tempFolder t;
    auto write = [&](const char* name, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is handed on.
        std::ofstream(t.at(name), std::ios::binary) << bytes;
        return widePath(t.at(name));
    };
    std::string raster(300 * 300, '\0');
    for (size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<char>(i * 7);
    image big(PortableGraymap::FromFile(write("big.pgm", "P5\n300 300\n255\n" + raster)));
    EXPECT_EQ(big.bytes(), raster);

    // The comment alone is longer than the first block, so width, height and maximum lie beyond
    // it.
    const std::string comment = "# " + std::string(70000, 'c') + "\n";
    image longHead(PortableGraymap::FromFile(write("long.pgm", "P5\n" + comment + "2 1\n255\nab")));
    EXPECT_EQ(longHead.bytes(), "ab");

    // Three refusals in large files: a header that ends right after the maximum, a wrong magic,
    // and a raster with 89999 of its 90000 bytes.
    EXPECT_EQ(PortableGraymap::FromFile(write("cut.pgm", "P5\n" + comment + "2 1\n255")).data, nullptr);
    EXPECT_EQ(PortableGraymap::FromFile(write("other.bin", "solid x\n" + raster)).data, nullptr);
    EXPECT_EQ(PortableGraymap::FromFile(write("short.pgm", "P5\n300 300\n255\n" + raster.substr(1))).data, nullptr);

    // A long header in a file of 2 TiB (a hole after the raster): the header is read as far as
    // it goes, and nothing the size of the file is held.
    const std::wstring huge = write("huge.pgm", "P5\n" + comment + "2 1\n255\nab");
    // Lengthens the file with a hole that takes no disk space. The cast comes before the shift
    // because 2 << 40 does not fit an int. Where the file system refuses the size, only this last
    // check is skipped.
    if (::truncate(t.at("huge.pgm").c_str(), off_t(2) << 40) != 0) GTEST_SKIP() << "no sparse file of 2 TiB here";
    image hugeRead(PortableGraymap::FromFile(huge));
    EXPECT_EQ(hugeRead.bytes(), "ab");
}

// The system takes a path up to its first zero: such a path names no file, for either side.
TEST(PortableGraymap, ZeroInPath) {
    tempFolder t;
    std::ofstream(t.at("keep.pgm"), std::ios::binary) << "P5\n2 1\n255\nab";
    // Cut at the zero, this path would be that of keep.pgm, so a read would wrongly succeed and a
    // write would overwrite the image.
    const std::wstring zero = widePath(t.at("keep.pgm")) + std::wstring(1, L'\0') + L".tmp";
    image refused(PortableGraymap::FromFile(zero));
    EXPECT_EQ(refused.g.data, nullptr);
    unsigned char two[2] = {'x', 'y'};
    PortableGraymap g{2, 1, 1, two};
    PortableGraymap::ToFile(zero, g);
    EXPECT_EQ(t.read("keep.pgm"), "P5\n2 1\n255\nab");
    image kept(PortableGraymap::FromFile(widePath(t.at("keep.pgm"))));
    EXPECT_EQ(kept.bytes(), "ab");
}

// Only a regular file is read: a named pipe without a writer held the open for good.
TEST(PortableGraymap, NoRegularFile) {
    tempFolder t;
    ASSERT_EQ(::mkfifo(t.at("pipe.pgm").c_str(), 0600), 0);
    EXPECT_EQ(PortableGraymap::FromFile(widePath(t.at("pipe.pgm"))).data, nullptr);
    // A directory is refused as well.
    EXPECT_EQ(PortableGraymap::FromFile(widePath(t.path)).data, nullptr);

    // Nor is one written: no reader ever opens the pipe, and the call still returns.
    unsigned char samples[2] = {1, 2};
    PortableGraymap g{2, 1, 1, samples};
    PortableGraymap::ToFile(widePath(t.at("pipe.pgm")), g);
    struct stat st;
    ASSERT_EQ(::stat(t.at("pipe.pgm").c_str(), &st), 0);
    // Still a pipe, so the writer has not put a regular file in its place either.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A short source changes only the bytes it covers, and size 0 changes none. A source longer than
// the 3 * 2 * 1 = 6 bytes of the image, or a null one, clears the whole buffer instead of copying
// a part.
TEST(PortableGraymap, LoadDataFromMemory) {
    unsigned char buffer[6] = {9, 9, 9, 9, 9, 9};
    PortableGraymap g{3, 2, 1, buffer};
    const unsigned char src[7] = {1, 2, 3, 4, 5, 6, 7};
    g.LoadDataFromMemory(src, 0);
    EXPECT_EQ(buffer[0], 9);
    g.LoadDataFromMemory(src, 2);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 6), (std::vector<unsigned char>{1, 2, 9, 9, 9, 9}));
    g.LoadDataFromMemory(src, 7);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 6), std::vector<unsigned char>(6, 0));
    g.LoadDataFromMemory(src, 6);
    // Refills the buffer, so that the zero after the null source is known to come from that call.
    EXPECT_EQ(buffer[5], 6);
    g.LoadDataFromMemory(nullptr, 1);
    EXPECT_EQ(buffer[5], 0);
    PortableGraymap none{3, 2, 1, nullptr};
    // Without a buffer there is nowhere to copy to; the call must simply return.
    none.LoadDataFromMemory(src, 2);
}

} // namespace
