// The decryptor stand-in: its container, its exit codes, and names that must stay in its folder.
#include <gtest/gtest.h>
#include <filesystem>
#include "cam5Job.h"

namespace {

// Gives -1 when the process cannot be started. None of the codes expected in these tests is -1, so
// a failed start shows up as a mismatch and not as a result of the decryptor.
int runFake(const std::vector<qx::string>& args) {
    qx::processHandle h;
    if (!qx::startProcess(u16(FAKE_DECRYPTOR), args, qx::SP_WAIT, &h, qx::directory())) return -1;
    int code = -1;
    qx::getExitCodeProcess(h, &code);
    return code;
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Paths relative to the folder, subfolders included. Sorted because directory iteration has no
// fixed order. The iterator throws if the folder does not exist, so a caller also learns that it
// is there.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(e.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(FakeDecryptor, PackAndUnpack) {
    tempFolder t;
    t.write("in/JobInfo.cam5", "<JobInfo/>");
    // The length is given because a string built from the bare literal would end at the first NUL
    // and be empty.
    t.write("in/Surface_A.stl", std::string("\0\1\2", 3));
    ASSERT_EQ(runFake({u"--pack", u16(t.at("in")), u16(t.at("job.cam5zip"))}), 0);
    ASSERT_EQ(runFake({u16(t.at("job.cam5zip"))}), 0);
    EXPECT_EQ(t.read("job/Surface_A.stl"), std::string("\0\1\2", 3));
    EXPECT_EQ(t.read("job/JobInfo.cam5"), "<JobInfo/>");
}

TEST(FakeDecryptor, PacksSiblingsBesideEachOther) {
    tempFolder t;
    t.write("disc/JobInfo.cam5", "<JobInfo>disc</JobInfo>");
    t.write("mono/JobInfo.cam5", "<JobInfo>mono</JobInfo>");
    // The fourth argument is a second folder to pack. Its container gets no name here: it is
    // derived from the first by putting "monoblock" for "bicolor-disc".
    ASSERT_EQ(runFake({u"--pack", u16(t.at("disc")), u16(t.at("7 bicolor-disc.cam5zip")), u16(t.at("mono"))}), 0);
    for (const char* c : {"7 bicolor-disc.cam5zip", "7 monoblock.cam5zip"}) ASSERT_EQ(runFake({u16(t.at(c))}), 0) << c;
    EXPECT_EQ(t.read("7 bicolor-disc/JobInfo.cam5"), "<JobInfo>disc</JobInfo>");
    EXPECT_EQ(t.read("7 monoblock/JobInfo.cam5"), "<JobInfo>mono</JobInfo>");
    // A name without "bicolor-disc" would be its own sibling: nothing is written.
    EXPECT_EQ(runFake({u"--pack", u16(t.at("disc")), u16(t.at("plain.cam5zip")), u16(t.at("mono"))}), 2);
    EXPECT_FALSE(std::filesystem::exists(t.at("plain.cam5zip")));
    // Both occurrences in the file name are replaced, but the folder of the same name keeps its
    // own.
    EXPECT_EQ(calvora::cam5::siblingOf("/a/bicolor-disc/x bicolor-disc y bicolor-disc.cam5zip"),
              "/a/bicolor-disc/x monoblock y monoblock.cam5zip");
}

TEST(FakeDecryptor, ExitCodes) {
    tempFolder t;
    using calvora::cam5::entry;
    struct row {
        const char* what;
        std::vector<entry> entries;
        int code;
        std::vector<std::string> unpacked;
    };
    // Entries are handled in order. A refused name ends the run with 2 and leaves what was
    // unpacked before it. ".exitcode" is never written as a file: it sets the exit code, blanks
    // around the number allowed, and "b" after it is still unpacked in the first row.
    const row rows[] = {
        {"exit code entry", {{"a", "1"}, {".exitcode", " 3\n"}, {"b", "2"}}, 3, {"a", "b"}},
        {"exit code no number", {{"a", "1"}, {".exitcode", "x"}}, 2, {"a"}},
        {"exit code beyond a byte", {{"a", "1"}, {".exitcode", "256"}}, 2, {"a"}},
        {"folder in a name", {{"a", "1"}, {"sub/b", "2"}}, 2, {"a"}},
        {"backslash in a name", {{"a\\b", "2"}}, 2, {}},
        {"dot dot", {{"..", "2"}}, 2, {}},
        {"dot", {{".", "2"}}, 2, {}},
        {"empty name", {{"", "2"}}, 2, {}},
        {"NUL in a name", {{std::string("a\0b", 3), "2"}}, 2, {}},
        {"climbing out", {{"../escape", "2"}}, 2, {}},
    };
    for (const row& r : rows) {
        tempFolder folder;
        // Packed in memory and not with "--pack", since names such as "..", "" or one with a NUL
        // cannot come from files in a folder.
        writeBytes(folder.at("job.cam5zip"), calvora::cam5::packEntries(r.entries));
        EXPECT_EQ(runFake({u16(folder.at("job.cam5zip"))}), r.code) << r.what;
        EXPECT_EQ(namesIn(folder.at("job")), r.unpacked) << r.what;
        std::vector<std::string> beside;
        for (const auto& e : std::filesystem::directory_iterator(folder.path)) beside.push_back(e.path().filename().string());
        std::sort(beside.begin(), beside.end());
        // Besides the container only "job" may be there: an entry like "../escape" would show up
        // in this listing.
        EXPECT_EQ(beside, (std::vector<std::string>{"job", "job.cam5zip"})) << r.what;
    }
}

TEST(FakeDecryptor, DamagedStreams) {
    tempFolder t;
    std::vector<unsigned char> good = calvora::cam5::packEntries({{"a", "12345"}});
    // A gzip stream ends with eight bytes of checksum and length. Without the last six that
    // trailer is incomplete, though the compressed data before it is whole.
    std::vector<unsigned char> cut(good.begin(), good.end() - 6);
    const std::vector<std::vector<unsigned char>> rows = {{'x', 'y'}, cut, {}};
    for (const auto& bytes : rows) {
        writeBytes(t.at("job.cam5zip"), bytes);
        EXPECT_EQ(runFake({u16(t.at("job.cam5zip"))}), 2);
    }
    // An entry cut short inside a sound gzip stream: what came before stays.
    tempFolder u;
    std::filesystem::create_directory(u.at("out"));
    // An entry is a two-byte name length, the name, an eight-byte data length and the data, low
    // byte first. "a" holds the two bytes "ok"; "b" breaks off after the first byte of its data
    // length, so no file may appear for it.
    std::vector<unsigned char> raw = {1, 0, 'a', 2, 0, 0, 0, 0, 0, 0, 0, 'o', 'k', 1, 0, 'b', 9};
    const auto r = calvora::cam5::unpackEntries(raw.data(), raw.size(), u.at("out"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(u.read("out/a"), "ok");
    EXPECT_FALSE(std::filesystem::exists(u.at("out/b")));
}

TEST(FakeDecryptor, UsageAndLog) {
    tempFolder t;
    // Set in this process and inherited by the ones it starts.
    setenv("CALVORA_FAKE_LOG", t.at("log").c_str(), 1);
    EXPECT_EQ(runFake({}), 64);
    EXPECT_EQ(runFake({u"a", u"b"}), 64);
    EXPECT_EQ(runFake({u"--pack", u"a"}), 64);
    EXPECT_EQ(runFake({u"--unpack", u"a", u"b"}), 64);
    unsetenv("CALVORA_FAKE_LOG");
    const auto calls = calvora::readFakeLog(t.at("log"));
    // Calls refused with 64 are logged too, one record each. This must hold before calls[1] is
    // read; argv there starts with the program itself.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].argv, (std::vector<std::string>{FAKE_DECRYPTOR, "a", "b"}));
}
