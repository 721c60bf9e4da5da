/*
 * Puts compound documents through the project's own writer and reader and uses libgsf as a second
 * opinion on the format. Most cases start from a map of stream names to bytes: writeDoc or
 * writeWithGsf turns it into a file in a temporary folder, readOurs or readWithGsf turns the file
 * back into a map, and the two maps are compared. Other cases cover refused names, writes that
 * fail or are dropped, files beside the target, and a good document patched byte by byte at known
 * offsets. A document written through the project's writer takes its target's place only after a
 * successful close.
 */
#include <gtest/gtest.h>

#include <gsf/gsf.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include "fileSizeLimit.h"
#include "qx/compoundDoc.h"
#include "tempFolder.h"

namespace {

using bytes = std::vector<unsigned char>;
using streamSet = std::map<std::string, bytes>;

// The standard fixes the output of mt19937, so a seed gives the same bytes on every run and
// platform. The cast keeps the low eight bits of each number, and n of 0 gives an empty vector.
bytes randomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    bytes b(n);
    for (auto& c : b) c = static_cast<unsigned char>(gen());
    return b;
}

// Streams go in by the map's name order. At the first refused stream the function returns without
// close, so the writer's destructor drops the unfinished document and the target stays as it was.
bool writeDoc(const qx::file& f, const streamSet& streams) {
    qx::compoundDocWriter w(f);
    for (const auto& [name, data] : streams)
        if (!w.write(qx::string::fromUtf8(name), data.data(), data.size())) return false;
    return w.close();
}

// An invalid document and a valid one without streams both come back as an empty map. A test that
// expects no streams therefore needs another check, such as isValid or the opened flag of the
// libgsf reader.
streamSet readOurs(const qx::file& f) {
    qx::compoundDocReader r(f);
    streamSet out;
    if (!r.isValid()) return out;
    for (const auto& name : r.streamNames()) {
        qx::binaryBuffer b;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns a map. A listed stream that cannot be read fails the test,
        // and the loop goes on.
        EXPECT_TRUE(r.read(name, b));
        out[name.toUtf8()] = b.bytes();
    }
    return out;
}

// libgsf as the independent reader and writer.
struct gsfLibrary {
    gsfLibrary() { gsf_init(); }
};
// Built during static initialization, so gsf_init has run before a test calls into the library.
const gsfLibrary gsfOnce;

// The opened flag tells a document without streams from a file libgsf refuses, since both give an
// empty map. It becomes true only once libgsf has accepted the compound document, not when the
// plain file opens.
streamSet readWithGsf(const std::string& path, bool& opened) {
    streamSet out;
    opened = false;
    GError* err = nullptr;
    GsfInput* in = gsf_input_stdio_new(path.c_str(), &err);
    if (!in) { if (err) g_error_free(err); return out; }
    GsfInfile* ole = gsf_infile_msole_new(in, &err);
    // The infile keeps its own hold on the input, so this reference can go at once, before the
    // check, and the failure path below has nothing more than the error to free.
    g_object_unref(in);
    if (!ole) { if (err) g_error_free(err); return out; }
    opened = true;
    for (int i = 0; i < gsf_infile_num_children(ole); ++i) {
        GsfInput* child = gsf_infile_child_by_index(ole, i);
        gsf_off_t size = gsf_input_size(child);
        bytes b(static_cast<size_t>(size));
        // An empty stream skips the read but still gets its entry in the map, so a lost empty
        // stream shows up as a difference.
        if (size > 0) gsf_input_read(child, static_cast<size_t>(size), b.data());
        out[gsf_infile_name_by_index(ole, i)] = b;
        g_object_unref(child);
    }
    g_object_unref(ole);
    return out;
}

// Returns void because ASSERT_NE needs that. A failed assertion leaves just this helper, not the
// test that called it.
void writeWithGsf(const std::string& path, const streamSet& streams) {
    GError* err = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &err);
    ASSERT_NE(sink, nullptr);
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    g_object_unref(sink);
    for (const auto& [name, data] : streams) {
        GsfOutput* child = gsf_outfile_new_child(ole, name.c_str(), FALSE);
        // An empty stream is created and closed without a write, which still gives it a directory
        // entry in the document.
        if (!data.empty()) gsf_output_write(child, data.size(), data.data());
        gsf_output_close(child);
        g_object_unref(child);
    }
    // The directory and allocation tables are written when the outfile closes, so this has to come
    // after each child is closed and before the last reference goes.
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
}

// Sizes around the sector, mini-sector and mini-stream limits, and one that needs DIFAT sectors.
const std::vector<std::pair<const char*, streamSet>>& sampleSets() {
    // Built once and shared by both round-trip tests. Streams below 4096 bytes live in 64-byte
    // mini sectors, so 4095 and 4096 fall on either side of that limit, as 63, 64 and 65 do around
    // one mini sector. The 8 MiB stream fills 16384 sectors of 512 bytes. One FAT sector maps 128
    // of them, so at least 128 FAT sectors are needed, while the header has room to list 109.
    static const std::vector<std::pair<const char*, streamSet>> sets = {
        {"empty document", {}},
        {"one empty stream", {{"data", {}}}},
        {"mini sizes", {{"a", randomBytes(1, 1)}, {"b", randomBytes(63, 2)}, {"c", randomBytes(64, 3)},
                        {"d", randomBytes(65, 4)}, {"e", randomBytes(4095, 5)}}},
        {"regular sizes", {{"data", randomBytes(4096, 6)}, {"format", randomBytes(12, 7)},
                           {"more", randomBytes(4097, 8)}, {"big", randomBytes(100000, 9)}}},
        {"many names", [] {
             streamSet s;
             // Sizes run from 0 to 39 * 37 = 1443 bytes, so all of these streams stay below the
             // 4096-byte limit. With the root there are 41 directory entries, four to a sector, so
             // the directory itself needs a chain of 11 sectors.
             for (int i = 0; i < 40; ++i) s["stream" + std::to_string(i)] = randomBytes(size_t(i) * 37, 100 + i);
             return s;
         }()},
        {"big and small streams taking turns", {{"a1", randomBytes(5000, 13)}, {"b2", randomBytes(70, 14)},
                                                {"c3", randomBytes(4096 * 3, 15)}, {"d4", {}}, {"e5", randomBytes(513, 16)},
                                                {"f6", randomBytes(4095, 17)}, {"g7", randomBytes(9999, 18)}}},
        {"beyond the header's FAT list", {{"data", randomBytes(8u << 20, 11)}, {"format", randomBytes(12, 12)}}},
    };
    return sets;
}

// A mistake that the project's writer and reader share would cancel out in the first comparison,
// and libgsf catches it in the second. The same file name serves each set, so from the second set
// on the writer also replaces an existing document.
TEST(CompoundDoc, OwnFilesReadBackInOursAndInLibgsf) {
    tempFolder t;
    for (const auto& [what, streams] : sampleSets()) {
        qx::file f = t.file("doc.cvdb");
        ASSERT_TRUE(writeDoc(f, streams)) << what;
        EXPECT_EQ(readOurs(f), streams) << what;
        bool opened = false;
        EXPECT_EQ(readWithGsf(t.at("doc.cvdb"), opened), streams) << what;
        EXPECT_TRUE(opened) << what;
    }
}

TEST(CompoundDoc, LibgsfFilesReadInOurs) {
    tempFolder t;
    for (const auto& [what, streams] : sampleSets()) {
        writeWithGsf(t.at("gsf.ole"), streams);
        qx::compoundDocReader r(t.file("gsf.ole"));
        // Checked apart from the comparison, because for the empty set readOurs would give the
        // expected empty map even if the file were refused.
        ASSERT_TRUE(r.isValid()) << what;
        EXPECT_EQ(readOurs(t.file("gsf.ole")), streams) << what;
    }
}

TEST(CompoundDoc, ReadAnswersWhetherTheStreamExists) {
    tempFolder t;
    ASSERT_TRUE(writeDoc(t.file("d"), {{"data", randomBytes(10, 1)}}));
    qx::compoundDocReader r(t.file("d"));
    ASSERT_TRUE(r.open());
    qx::binaryBuffer b;
    EXPECT_TRUE(r.read(u"DATA", b)) << "names compare without letter case";
    EXPECT_EQ(b.size(), 10u);
    EXPECT_FALSE(r.read(u"format", b));
    // The buffer still held the ten bytes of the previous read, so a miss has to clear it and not
    // just return false.
    EXPECT_TRUE(b.empty());
}

// A refused name must not spoil the document: the writer goes on, closes successfully, and the
// file holds just the one accepted stream. "Data" is refused as a duplicate of "data", because
// names compare without letter case.
TEST(CompoundDoc, WriterRefusesBadNames) {
    tempFolder t;
    qx::compoundDocWriter w(t.file("d"));
    const unsigned char x = 1;
    EXPECT_TRUE(w.write(u"data", &x, 1));
    EXPECT_FALSE(w.write(u"Data", &x, 1));
    EXPECT_FALSE(w.write(u"", &x, 1));
    // A directory entry has 64 bytes for the name, which is 32 UTF-16 units with the closing zero,
    // so 31 characters is the longest name and 32 is one too many.
    EXPECT_FALSE(w.write(qx::string(32, u'a'), &x, 1));
    EXPECT_FALSE(w.write(u"a/b", &x, 1));
    // A zero in a name would end it early: the reader would refuse the whole document.
    EXPECT_FALSE(w.write(qx::string(u"a\0b", 3), &x, 1));
    EXPECT_TRUE(w.close());
    EXPECT_EQ(readOurs(t.file("d")), (streamSet{{"data", {1}}}));
    // After a successful close the writer is finished: both a further write and a second close
    // answer false.
    EXPECT_FALSE(w.write(u"late", &x, 1));
    EXPECT_FALSE(w.close());
}

TEST(CompoundDoc, FailedWriteReportsAndLeavesTheOldFile) {
    tempFolder t;
    const streamSet old = {{"data", randomBytes(100, 1)}};
    ASSERT_TRUE(writeDoc(t.file("d.cvdb"), old));
    // A write the system cuts short; a folder at "d.cvdb.tmp" is no name of the writer's.
    ASSERT_EQ(::mkdir(t.at("d.cvdb.tmp").c_str(), 0755), 0);
    {
        // The limit lasts for this block alone, so the reads that follow run without it. The
        // 5000-byte stream cannot fit in 256 bytes.
        fileSizeLimit full(256);
        EXPECT_FALSE(writeDoc(t.file("d.cvdb"), {{"data", randomBytes(5000, 2)}}));
    }
    EXPECT_EQ(readOurs(t.file("d.cvdb")), old);
    EXPECT_TRUE(std::filesystem::is_directory(t.at("d.cvdb.tmp")));

    // A folder where the file itself must go, and a missing folder.
    ASSERT_EQ(::mkdir(t.at("dir.cvdb").c_str(), 0755), 0);
    EXPECT_FALSE(writeDoc(t.file("dir.cvdb"), old));
    EXPECT_FALSE(qx::file(t.file("dir.cvdb.tmp")).exists());
    EXPECT_FALSE(writeDoc(t.file("missing/d.cvdb"), old));

    // A named pipe keeps its name.
    ASSERT_EQ(::mkfifo(t.at("pipe.cvdb").c_str(), 0600), 0);
    EXPECT_FALSE(writeDoc(t.file("pipe.cvdb"), old));
    struct stat st;
    ASSERT_EQ(::stat(t.at("pipe.cvdb").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(qx::file(t.file("pipe.cvdb.tmp")).exists());
}

// The caller names the system's reason for a failed write: the writer keeps the first error
// number, and none where no call failed.
TEST(CompoundDoc, FailedWriteKeepsTheSystemsError) {
    tempFolder t;
    ASSERT_EQ(::mkfifo(t.at("pipe.cvdb").c_str(), 0600), 0);
    // The table below holds references to these two, so they must outlive it.
    const bytes big = randomBytes(64 * 1024, 1), small = randomBytes(100, 2);
    const struct {
        const char* name;
        const bytes& data;
        rlim_t limit;  // 0: none
        int error;
    } cases[] = {
        {"big.cvdb", big, 16 * 1024, EFBIG},   // a big stream past the limit
        {"small.cvdb", small, 256, EFBIG},     // the tables written at close
        {"missing/d.cvdb", small, 0, ENOENT},
        {"pipe.cvdb", small, 0, 0},            // refused: only a regular file is replaced
    };
    for (const auto& c : cases) {
        qx::compoundDocWriter w(t.file(c.name));
        {
            // The optional leaves the system's limit untouched for rows with 0, and its scope
            // lifts the limit before the error is checked.
            std::optional<fileSizeLimit> limit;
            if (c.limit) limit.emplace(c.limit);
            // The result is ignored on purpose: the big stream can fail here, while the small one
            // fails only when the tables are written. In each row it is close that has to report
            // the failure.
            w.write(u"data", c.data.data(), c.data.size());
            EXPECT_FALSE(w.close()) << c.name;
        }
        EXPECT_EQ(w.error(), c.error) << c.name << ": " << std::strerror(w.error());
    }
}

TEST(CompoundDoc, WriterDroppedBeforeCloseLeavesNothing) {
    tempFolder t;
    const streamSet old = {{"data", randomBytes(100, 1)}};
    ASSERT_TRUE(writeDoc(t.file("d.cvdb"), old));
    {
        // The block ends without close, so the destructor has to clean up the unfinished document.
        qx::compoundDocWriter w(t.file("d.cvdb"));
        const bytes big = randomBytes(10000, 2);
        EXPECT_TRUE(w.write(u"data", big.data(), big.size()));
    }
    // The folder may hold one entry, the old document. Counting entries finds a leftover whatever
    // name the writer gave it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.path), {}), 1) << "no temporary file stays behind";
    EXPECT_EQ(readOurs(t.file("d.cvdb")), old);
}

// A file at the name "FILE.tmp" may be a second name of another file, or a file of its own:
// writing through it replaced the other file's content, and clearing it first lost the file.
TEST(CompoundDoc, AFileBesideTheTargetIsNeitherWrittenThroughNorRemoved) {
    tempFolder t;
    t.file("keep.bin", "other file");
    // A hard link makes both names one file, so truncating or writing "d.cvdb.tmp" would change
    // keep.bin as well.
    ASSERT_EQ(::link(t.at("keep.bin").c_str(), t.at("d.cvdb.tmp").c_str()), 0);
    t.file("e.cvdb.tmp", "a file of its own");
    const streamSet doc = {{"data", randomBytes(5000, 1)}};
    for (const char* name : {"d.cvdb", "e.cvdb"}) {
        ASSERT_TRUE(writeDoc(t.file(name), doc)) << name;
        EXPECT_EQ(readOurs(t.file(name)), doc) << name;
    }
    EXPECT_TRUE(t.read("keep.bin") == "other file") << "the other file was written over";
    EXPECT_TRUE(t.read("d.cvdb.tmp") == "other file") << "its second name was removed";
    EXPECT_TRUE(t.read("e.cvdb.tmp") == "a file of its own");
}

// The temporary file's suffix adds to the target's name: a target whose name is near the longest
// a folder entry may have (255 bytes) could not be written at all.
TEST(CompoundDoc, TargetWithTheLongestName) {
    tempFolder t;
    std::string wide;
    for (int i = 0; i < 83; ++i) wide += "\u6587";  // three bytes each: the cut must not split one
    const streamSet doc = {{"data", randomBytes(5000, 1)}, {"format", randomBytes(12, 2)}};
    // The first name is exactly 250 + 5 = 255 bytes, the second 83 * 3 + 5 = 254. Neither leaves
    // room for a suffix such as ".tmp", so the temporary name has to be shortened.
    for (const std::string& name : {std::string(250, 'a') + ".cvdb", wide + ".cvdb"}) {
        ASSERT_TRUE(writeDoc(t.file(name), doc)) << name.size();
        EXPECT_EQ(readOurs(t.file(name)), doc);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.path), {}), 2) << "no temporary file stays behind";
}

// Damage patched into a known file: every case must be refused before anything is read.
struct damage {
    const char* what;
    // Edits its own copy of the good document in place and may also change its length.
    std::function<void(bytes&)> apply;
};

// Reads four bytes, lowest first: FE FF FF FF gives 0xFFFFFFFE. The top byte is widened to
// unsigned before the shift, since a byte of 0x80 or more moved up 24 bits does not fit a signed
// int.
uint32_t get32(const bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }
void put32(bytes& b, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i)); }
// The header takes the first 512 bytes and sector 0 follows it, so sector 3 starts at 512 + 3 *
// 512 = 2048.
size_t sectorAt(uint32_t id) { return 512 + size_t(id) * 512; }
// The header lists the FAT sectors from offset 76, and this looks only into the first one, so id
// must be below 128. The entry for sector 3 lies 12 bytes in and holds the number of the sector
// that follows it in its chain.
size_t fatEntry(const bytes& b, uint32_t id) { return sectorAt(get32(b, 76)) + 4 * id; }
// Offset 48 of the header names the first directory sector. Entries take 128 bytes, so ids 0 to 3
// fit in that sector, with the root at 0.
size_t dirEntry(const bytes& b, uint32_t id) { return sectorAt(get32(b, 48)) + 128 * id; }

TEST(CompoundDoc, DamagedFilesAreNotValid) {
    tempFolder t;
    // "data" is regular (sectors 0..9), "format" lives in the mini stream.
    ASSERT_TRUE(writeDoc(t.file("good"), {{"data", randomBytes(5000, 1)}, {"format", randomBytes(12, 2)}}));
    const bytes good = t.file("good").readBytes();
    // The undamaged bytes must pass first, otherwise the refusals below would prove nothing.
    ASSERT_TRUE(qx::compoundDocReader(good.data(), good.size()).isValid());
    // Searches by first letter, which is enough to tell "data" from "format", so the cases need
    // not know the order in which the writer lays out its entries. The search starts at 1 to skip
    // the root.
    auto streamEntry = [](const bytes& b, const char* name) {
        for (uint32_t id = 1; id < 4; ++id)
            if (b[dirEntry(b, id)] == static_cast<unsigned char>(name[0])) return dirEntry(b, id);
        return size_t(0);
    };
    // Within a directory entry, 64 is the name length, 66 the type, 68 and 72 the siblings, 116
    // the start sector and 120 the size. Pointing sector 3 at 1 makes the chain 0, 1, 2, 3, 1 and
    // so on without end. A size of 4096 moves "format" out of the mini stream, so its start sector
    // 0 is then one that "data" already owns. The ten sectors of "data" hold 5120 bytes, too few
    // for a size of 6000.
    const std::vector<damage> cases = {
        {"truncated in the middle", [](bytes& b) { b.resize(b.size() / 2); }},
        {"truncated by a few bytes", [](bytes& b) { b.resize(b.size() - 3); }},
        {"header only", [](bytes& b) { b.resize(512); }},
        {"signature", [](bytes& b) { b[0] = 0; }},
        {"byte order", [](bytes& b) { b[28] = 0xFF; }},
        {"sector shift", [](bytes& b) { b[30] = 10; }},
        {"FAT sector out of range", [](bytes& b) { put32(b, 76, 5000); }},
        {"FAT count larger than the file", [](bytes& b) { put32(b, 44, 100000); }},
        {"chain loops", [](bytes& b) { put32(b, fatEntry(b, 3), 1); }},
        {"chain ends early", [](bytes& b) { put32(b, fatEntry(b, 3), 0xFFFFFFFE); }},
        {"chain leaves the file", [](bytes& b) { put32(b, fatEntry(b, 3), 900); }},
        {"two chains share a sector", [&](bytes& b) { put32(b, streamEntry(b, "f") + 116, 0); put32(b, streamEntry(b, "f") + 120, 4096); }},
        {"stream larger than its chain", [&](bytes& b) { put32(b, streamEntry(b, "d") + 120, 6000); }},
        {"directory sibling out of range", [&](bytes& b) { put32(b, streamEntry(b, "d") + 68, 77); }},
        {"directory loop", [&](bytes& b) { put32(b, streamEntry(b, "d") + 72, 0); }},
        {"root of wrong type", [](bytes& b) { b[dirEntry(b, 0) + 66] = 1; }},
        {"name without terminator", [&](bytes& b) { put32(b, streamEntry(b, "d") + 64, 4); }},
        {"mini chain loops", [](bytes& b) {
             size_t miniFat = sectorAt(get32(b, 60));
             // Entry 0 of the mini FAT now names itself as its successor, so a walk from it would
             // never reach an end mark.
             put32(b, miniFat, 0);
         }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so one damage cannot hide behind another.
        bytes b = good;
        c.apply(b);
        EXPECT_FALSE(qx::compoundDocReader(b.data(), b.size()).isValid()) << c.what;
    }
}

TEST(CompoundDoc, PlainFilesAndMissingFilesAreNotValid) {
    tempFolder t;
    EXPECT_FALSE(qx::compoundDocReader(t.file("none")).isValid());
    // At 2000 bytes the text is longer than a header, so it has to be refused for its content and
    // not for its length.
    EXPECT_FALSE(qx::compoundDocReader(t.file("plain", std::string(2000, 'x'))).isValid());
    EXPECT_FALSE(qx::compoundDocReader(nullptr, 0).isValid());
    // A named pipe without a writer is no document; opening it must not wait for one.
    ASSERT_EQ(::mkfifo(t.at("pipe.cvdb").c_str(), 0600), 0);
    EXPECT_FALSE(qx::compoundDocReader(t.file("pipe.cvdb")).isValid());
}

} // namespace
