#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>
#include <pthread.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include "qx/file.h"
#include "qx/folderLock.h"
#include "qx/replaceFile.h"
#include "fileSizeLimit.h"
#include "lockTurns.h"
#include "tempFolder.h"
#include "unprivileged.h"

namespace {

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(FsEntryName, NormalisesSeparatorsAndDots) {
    struct { const char16_t* in; const char16_t* out; } cases[] = {
        {u"C:\\base\\sub\\a.txt", u"C:/base/sub/a.txt"},
        {u"/a//b/./c/../d.ini", u"/a/b/d.ini"},
        {u"\\\\srv\\share\\x", u"/srv/share/x"},
        {u"/..", u"/"},
        {u"rel\\x\\..\\y", u"rel/y"},
        // Names that are folded already stay as they are; a dot part or an empty one never does.
        {u"/a/b.c", u"/a/b.c"},
        {u"a", u"a"},
        {u"...", u"..."},
        {u"/..a/.b./c..", u"/..a/.b./c.."},
        {u"/", u"/"},
        {u".", u"."},
        {u"a/", u"a"},
        {u"./a", u"a"},
        {u"a/..", u"."},
        {u"/a/.", u"/a"},
        {u"..", u".."},
    };
    for (const auto& c : cases) {
        qx::fsEntryName n;
        n.setName(c.in, true);
        EXPECT_EQ(n.string(), qx::string(c.out)) << qx::string(c.in).toUtf8();
    }
}

TEST(FsEntryName, CompletesRelativeNamesAgainstCurrentFolder) {
    qx::fsEntryName n(u"sub\\f.txt");
    EXPECT_TRUE(n.isAbsolute());
    EXPECT_EQ(n.string(), qx::directory::current().fullName() + u"/sub/f.txt");
    EXPECT_EQ(qx::directory(u".").fullName(), qx::directory::current().fullName());
}

TEST(FsEntryName, RelativeNamesFailWhenTheCurrentFolderIsGone) {
    tempFolder t;
    const qx::directory back = qx::directory::current();
    const std::string gone = t.at("gone");
    ASSERT_EQ(::mkdir(gone.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    // Before, these quietly became "/victim.txt" and "/".
    EXPECT_THROW(qx::file(u"victim.txt"), qx::exception);
    EXPECT_THROW(qx::directory::current(), qx::exception);
    EXPECT_EQ(qx::file(u"/abs.txt").fullName(), u"/abs.txt");  // absolute names need no folder
    EXPECT_EQ(qx::fsEntryName(u"rel.txt", true).string(), u"rel.txt");
    ASSERT_TRUE(back.makeCurrent());
}

// A name from the command line means the entry the system finds under it: a "\" is a character
// of the name, a byte that is no UTF-8 stays that byte, and ".." goes up from where a link before
// it leads. Only a folder in front of ".." that is not there leaves the name folded as text.
TEST(FsEntryName, FromSystemNamesTheEntryTheSystemFinds) {
    tempFolder t;
    ASSERT_FALSE(t.path.empty());
    std::filesystem::create_directories(t.at("other/sub"));
    std::filesystem::create_directory_symlink(t.at("other/sub"), t.at("sl"));
    const struct {
        std::string given;
        std::string bytes;  // of the file for the system
    } rows[] = {
        {t.at("p\\q.stl"), t.at("p\\q.stl")},
        {t.at("..\\x.stl"), t.at("..\\x.stl")},
        {t.at("n\xff.stl"), t.at("n\xff.stl")},
        {t.at("sl/../y.stl"), t.at("other/y.stl")},
        {t.at("sl/../sub/../z/./w.stl"), t.at("other/z/w.stl")},
        {t.at("sl/.."), t.at("other")},
        {t.at("gone/../y.stl"), t.at("y.stl")},
        {t.at("a//b/./c.stl"), t.at("a/b/c.stl")},
    };
    for (const auto& r : rows) EXPECT_EQ(qx::file(qx::fsEntryName::fromSystem(r.given)).utf8(), r.bytes) << r.given;
    // Relative names are completed against the current folder, whose name keeps its "\" too.
    const qx::directory back = qx::directory::current();
    std::filesystem::create_directory(t.at("w\\d"));
    ASSERT_EQ(::chdir(t.at("w\\d").c_str()), 0);
    EXPECT_EQ(qx::file(qx::fsEntryName::fromSystem("a\\b")).utf8(), t.at("w\\d/a\\b"));
    EXPECT_EQ(qx::file(qx::fsEntryName::fromSystem("../sl/../k")).utf8(), t.at("other/k"));
    ASSERT_TRUE(back.makeCurrent());
}

// Where fromSystem would fold a name as text, the system follows none: a ".." after a folder that
// is not there, or a name longer than the system takes (which realpath, part by part, resolves).
TEST(FsEntryName, UnfollowedSaysWhereTheSystemFindsNothing) {
    tempFolder t;
    ASSERT_FALSE(t.path.empty());
    std::filesystem::create_directories(t.at("other/sub"));
    std::filesystem::create_directory_symlink(t.at("other/sub"), t.at("sl"));
    std::string tooLong = t.path;
    for (int i = 0; i < 1000; ++i) tooLong += "/sl/..";
    const struct {
        std::string name;
        int error;
    } rows[] = {
        {t.at("sl/../y.stl"), 0},       {t.at("new.stl"), 0},           {t.at("gone/new.stl"), 0},
        {t.at("gone/../y.stl"), ENOENT}, {t.at("sl/gone/../y"), ENOENT}, {tooLong + "/y.stl", ENAMETOOLONG},
        {t.at("sl"), 0},
    };
    for (const auto& r : rows) EXPECT_EQ(qx::fsEntryName::unfollowed(r.name), r.error) << r.name.substr(0, 200);
}

TEST(FsEntryName, Parts) {
    struct { const char16_t* in; const char16_t* name0; const char16_t* name2; const char16_t* name26;
             const char16_t* path; const char16_t* ext; } cases[] = {
        {u"/d/e/job.cfg.xml", u"job.cfg.xml", u"job.cfg", u"/d/e/job.cfg", u"/d/e", u"xml"},
        {u"/d/noext", u"noext", u"noext", u"/d/noext", u"/d", u""},
        {u"/d/.hidden", u".hidden", u".hidden", u"/d/.hidden", u"/d", u""},
        {u"/top.txt", u"top.txt", u"top", u"/top", u"/", u"txt"},
        {u"/d.x/file", u"file", u"file", u"/d.x/file", u"/d.x", u""},
    };
    for (const auto& c : cases) {
        qx::fsEntryName n(c.in);
        EXPECT_EQ(n.name(0), qx::string(c.name0));
        EXPECT_EQ(n.name(qx::FN_NOEXT), qx::string(c.name2));
        EXPECT_EQ(n.name(26), qx::string(c.name26));
        EXPECT_EQ(n.path(0), qx::string(c.path));
        EXPECT_EQ(n.extension(0), qx::string(c.ext));
    }
}

TEST(FsEntryName, ReplaceInvalidChars) {
    EXPECT_EQ(qx::fsEntryName::replaceInvalidChars(u"a<b>c:d\"e/f\\g|h?i*j\tk", u' '),
              qx::string(u"a b c d e f g h i j k"));
    EXPECT_EQ(qx::fsEntryName::replaceInvalidChars(u"Zähne_1.nc", u'_'), qx::string(u"Zähne_1.nc"));
}

TEST(FsEntry, RelativeNameTo) {
    struct { const char16_t* f; const char16_t* base; const char16_t* rel; } cases[] = {
        {u"/out/models/a.stl", u"/out", u"models/a.stl"},
        {u"/out/a.stl", u"/out/x/y", u"../../a.stl"},
        {u"/other/a.stl", u"/out", u"../other/a.stl"},
        {u"C:\\out\\m\\a.stl", u"C:/out", u"m/a.stl"},
    };
    for (const auto& c : cases) {
        qx::file f(qx::fsEntryName(c.f, true));
        EXPECT_EQ(f.relativeNameTo(qx::fsEntryName(c.base, true)), qx::string(c.rel));
    }
}

TEST(File, CreateCopyRenameRemove) {
    tempFolder t;
    qx::directory d(t.q());
    qx::file a(d, u"a.txt");
    EXPECT_FALSE(a.exists());
    EXPECT_FALSE(a.isReadable());
    ASSERT_TRUE(a.create());
    EXPECT_TRUE(a.exists());
    EXPECT_TRUE(a.isReadable());
    EXPECT_TRUE(a.isWriteable());
    EXPECT_FALSE(qx::file(t.q()).exists());  // a folder is no file
    writeText(a.utf8(), "payload");

    qx::file b(d, u"b.txt");
    ASSERT_TRUE(a.copy(b, false));
    EXPECT_FALSE(a.copy(b, false));  // no overwrite
    EXPECT_TRUE(a.copy(b, true));
    EXPECT_EQ(b.readBytes().size(), 7u);

    qx::file c(d, u"c.txt");
    ASSERT_TRUE(b.rename(c));
    EXPECT_EQ(b.fullName(), c.fullName());
    EXPECT_FALSE(qx::file(d, u"b.txt").exists());
    EXPECT_TRUE(c.remove());
    EXPECT_FALSE(c.remove());
    EXPECT_FALSE(qx::file(d, u"missing").copy(c, true));
}

TEST(File, CopyCutShortLeavesNoTargetAndIsMadeAgain) {
    tempFolder t;
    const std::string whole(1 << 20, 'n');
    writeText(t.at("a.nc"), whole);
    const qx::file a(u16(t.at("a.nc"))), b(u16(t.at("b.nc")));
    // Copied in place, the cut copy stayed as b.nc, and the next copy was refused for it.
    ASSERT_TRUE(killedWhileWriting(64 * 1024, [&] { a.copy(b, false); }));
    EXPECT_FALSE(b.exists());
    ASSERT_TRUE(a.copy(b, false));
    EXPECT_EQ(fileBytes(t.at("b.nc")), whole);
    EXPECT_FALSE(a.copy(b, false));
}

TEST(File, ModificationTime) {
    tempFolder t;
    qx::file a(t.q(), u"a");
    EXPECT_EQ(a.lastModificationTime(), 0);
    ASSERT_TRUE(a.create());
    ASSERT_TRUE(a.setLastModificationTime(1700000000123));
    EXPECT_EQ(a.lastModificationTime(), 1700000000123);
}

TEST(File, ReadBytesErrors) {
    tempFolder t;
    EXPECT_THROW(qx::file(t.q(), u"none").readBytes(), qx::fileNotFoundException);
    // Neither a folder nor a named pipe is a file; the pipe is not waited on.
    EXPECT_THROW(qx::file(t.q()).readBytes(), qx::fileNotFoundException);
    ASSERT_EQ(::mkfifo((t.path + "/pipe").c_str(), 0600), 0);
    EXPECT_THROW(qx::file(t.q(), u"pipe").readBytes(), qx::fileNotFoundException);
}

TEST(File, ReadBytesReadsTheWholeFile) {
    tempFolder t;
    for (size_t size : {0u, 1u, 4095u, 4096u, 65536u, 65537u, 300000u}) {
        std::string body(size, '\0');
        for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 23);
        writeText(t.path + "/f", body);
        const std::vector<unsigned char> got = qx::file(t.q(), u"f").readBytes();
        EXPECT_EQ(std::string(got.begin(), got.end()), body) << size;
    }
    // A file that states no size and hands out its content a page at a time is read to its end.
    const std::vector<unsigned char> maps = qx::file(qx::string(u"/proc/self/maps")).readBytes();
    EXPECT_GT(maps.size(), 4096u);
    EXPECT_EQ(maps.back(), '\n');
}

TEST(Directory, CreateListRemove) {
    tempFolder t;
    qx::directory deep(t.q(), u"x/y/z");
    EXPECT_FALSE(deep.create(false));
    ASSERT_TRUE(deep.create(true));
    EXPECT_TRUE(deep.isEmpty());
    qx::directory root(t.q());
    for (const char* n : {"b.cvi", "a.cvi", "c.txt", ".h.cvi"}) writeText(t.path + "/" + n, "x");

    struct { const char16_t* pattern; int flags; std::vector<qx::string> names; } cases[] = {
        {u"", 0, {u"a.cvi", u"b.cvi", u"c.txt"}},
        {u"*.cvi", 0, {u"a.cvi", u"b.cvi"}},
        {u"*.cvi", qx::DI_HIDDEN | qx::DI_SYSTEM, {u".h.cvi", u"a.cvi", u"b.cvi"}},
        {u"?.txt", 0, {u"c.txt"}},
        {u"*.CVI", 0, {}},
    };
    for (const auto& c : cases) {
        std::vector<qx::string> got;
        for (qx::fileIterator it = root.fileIt(c.pattern, c.flags); !it.atEnd(); it.next()) {
            EXPECT_TRUE(it.entry().exists());
            got.push_back(it.entry().name().name());
        }
        EXPECT_EQ(got, c.names) << qx::string(c.pattern).toUtf8();
    }
    qx::fileIterator dirs = root.dirIt();
    ASSERT_EQ(dirs.count(), 1u);
    EXPECT_EQ(dirs.dirEntry().name().name(), qx::string(u"x"));

    EXPECT_FALSE(qx::directory(t.q(), u"x").remove(false));  // not empty
    EXPECT_TRUE(qx::directory(t.q(), u"x").remove(true));
    EXPECT_FALSE(qx::directory(t.q(), u"x").exists());
    EXPECT_TRUE(qx::directory(t.q(), u"missing").isEmpty());
    EXPECT_EQ(qx::directory(t.q(), u"missing").fileIt().count(), 0u);
}

// A folder that cannot be listed was answered as empty (a used calculation folder was taken for a
// fresh one), and copied as an empty one. Both are read errors with the system's reason; a
// missing folder, or a name that is no folder, is still empty. Root lists any folder, so the
// listing is the unprivileged user's.
TEST(Directory, AFolderThatCannotBeListedIsAReadError) {
    tempFolder t;
    ASSERT_EQ(::chmod(t.path.c_str(), 0755), 0);
    writeText(t.at("file"), "x");
    ASSERT_EQ(::mkdir(t.at("empty").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(t.at("used").c_str(), 0755), 0);
    writeText(t.at("used/blank.lx"), "x");
    const struct { const char* name; bool empty; } cases[] = {
        {"missing", true}, {"file", true}, {"empty", true}, {"used", false}};
    for (const auto& c : cases) EXPECT_EQ(qx::directory(t.q(), u16(c.name)).isEmpty(), c.empty) << c.name;

    ASSERT_EQ(::chmod(t.at("used").c_str(), 0333), 0);
    ASSERT_EQ(::mkdir(t.at("out").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(t.at("out").c_str(), 0777), 0);
    const qx::directory used(t.q(), u"used"), copy(t.q(), u"out/copy");
    enum { readErrors, answered, otherError, cannotRunHere };
    auto readError = [&](const std::function<void()>& work) {
        try {
            work();
            return answered;
        } catch (const qx::readDirException& e) {
            const bool said = e.text() == u"Error reading directory " + used.fullName() && e.cause() &&
                              e.cause()->text() == u"Permission denied";
            return said ? readErrors : otherError;
        }
    };
    const int outcome = asUnprivilegedUser(
        [&]() -> int {
            if (::access(t.at("used").c_str(), R_OK) == 0) return cannotRunHere;
            const int listed = readError([&] { used.isEmpty(); });
            const int copied = readError([&] { qx::copyFolderContent(used, copy, nullptr); });
            return listed != readErrors ? listed : copied != readErrors ? copied : copy.exists() ? answered : readErrors;
        },
        cannotRunHere);
    ASSERT_EQ(::chmod(t.at("used").c_str(), 0755), 0);
    if (outcome == cannotRunHere) GTEST_SKIP() << "no unprivileged user here, or it may list the folder";
    EXPECT_EQ(outcome, readErrors);
}

namespace {

// Runs f on a thread of its own with a small stack, as worker threads often have.
void onSmallStack(void (*f)(void*), void* arg) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    struct call { void (*f)(void*); void* arg; } c{f, arg};
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, &attr, [](void* p) -> void* { auto* k = static_cast<call*>(p); k->f(k->arg); return nullptr; }, &c), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

std::string levels(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "d/";
    return s + "end";
}

} // namespace

// A folder name of thousands of levels (from a setting) cost a call frame and a copy of the
// name per level: 20,000 levels took gigabytes and minutes.
TEST(Directory, CreateWithParentsTakesNoStackOrCopyPerLevel) {
    tempFolder t;
    writeText(t.at("file"), "x");
    struct { std::string name; bool made; } cases[] = {
        {levels(300), true},
        {"file/" + levels(3000), false},  // below a file: nothing can be made
    };
    for (auto& c : cases) {
        struct job { qx::directory d; bool made = false; } j{qx::directory(t.q(), u16(c.name))};
        onSmallStack([](void* p) { auto* k = static_cast<job*>(p); k->made = k->d.create(true); }, &j);
        EXPECT_EQ(j.made, c.made) << c.name.size();
        EXPECT_EQ(j.d.exists(), c.made);
    }
}

TEST(Directory, MakeCurrent) {
    tempFolder t;
    qx::directory before = qx::directory::current();
    ASSERT_TRUE(qx::directory(t.q()).makeCurrent());
    EXPECT_EQ(qx::directory(u".").fullName(), qx::directory(t.q()).fullName());
    EXPECT_FALSE(qx::directory(t.q(), u"missing").makeCurrent());
    ASSERT_TRUE(before.makeCurrent());
}

TEST(Directory, RandomFolderInTemp) {
    qx::directory r = qx::directory::generateRandomDirectory(qx::directory::systemTempDir());
    ASSERT_TRUE(r.exists());
    EXPECT_TRUE(r.remove());
}

TEST(Wildcard, Matching) {
    struct { const char16_t* p; const char16_t* t; bool m; } cases[] = {
        {u"*", u"", true}, {u"*.x", u"a.x", true}, {u"*.x", u"a.xy", false}, {u"a*b*c", u"aXbYc", true},
        {u"a*b*c", u"aXbY", false}, {u"??", u"ab", true}, {u"??", u"abc", false}, {u"name*", u"name", true},
        // A "*" in the text is one unit like any other, also where the pattern has its "*".
        {u"*b", u"*ab", true}, {u"a*?c", u"a*bc", true}, {u"**", u"*", true}, {u"*a*", u"*", false},
        {u"ab*ba", u"aba", false}, {u"a?*?a", u"abba", true}, {u"*?b?*", u"xxbx", true}, {u"*ab*ab*", u"xabab", true},
        {u"*ab*ab*", u"xaba", false}, {u"?", u"", false}, {u"", u"", true}, {u"", u"a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(qx::matchWildcard(c.p, c.t), c.m) << qx::string(c.p).toUtf8();
}

// A long piece after a "*" that matches up to its last unit at every place of a long text: it
// was compared there at each place, 10^11 steps, and did not end.
TEST(Wildcard, LongPiecesAreMatchedInLinearTime) {
    const std::u16string text(1000000, u'a'), piece = std::u16string(500000, u'a') + u"b";
    EXPECT_FALSE(qx::matchWildcard(u"*" + piece, text));
    EXPECT_FALSE(qx::matchWildcard(u"*" + piece + u"*", text));
    EXPECT_TRUE(qx::matchWildcard(u"*" + piece + u"*", text + u"b" + text));
    EXPECT_TRUE(qx::matchWildcard(u"?*" + piece, text + u"b"));
}

TEST(ModulePath, ProgramAndLibrary) {
    qx::directory d;
    ASSERT_TRUE(qx::getModulePath(u"", d));
    EXPECT_TRUE(qx::file(d, u"qxUtils_tests").exists());
    qx::directory lib;
    ASSERT_TRUE(qx::getModulePath(u"qxUtils", lib));
    EXPECT_TRUE(qx::file(lib, u"libqxUtils.so").exists());
    EXPECT_FALSE(qx::getModulePath(u"noSuchModule", lib));
}

} // namespace

TEST(File, CopyOntoAnotherNameOfTheSameFileKeepsTheData) {
    tempFolder t;
    ASSERT_FALSE(t.path.empty());
    std::ofstream(t.at("a.bin"), std::ios::binary) << "precious";
    ASSERT_EQ(::link(t.at("a.bin").c_str(), t.at("hard.bin").c_str()), 0);
    ASSERT_EQ(::symlink(t.at("a.bin").c_str(), t.at("soft.bin").c_str()), 0);
    qx::file a(u16(t.at("a.bin")));
    for (const char* other : {"hard.bin", "soft.bin"}) {
        EXPECT_FALSE(a.copy(qx::file(u16(t.at(other))), true)) << other;
        EXPECT_EQ(fileBytes(t.at("a.bin")), "precious") << other;
        EXPECT_EQ(fileBytes(t.at(other)), "precious") << other;
    }
}

// A named pipe that nothing reads, under the target's name, held a replacing copy for ever.
TEST(File, CopyOntoANamedPipeIsRefusedAndLeavesIt) {
    tempFolder t;
    ASSERT_FALSE(t.path.empty());
    std::ofstream(t.at("a.bin"), std::ios::binary) << "data";
    ASSERT_EQ(::mkfifo(t.at("pipe.bin").c_str(), 0600), 0);
    const qx::file a(u16(t.at("a.bin")));
    for (bool overwrite : {true, false}) EXPECT_FALSE(a.copy(qx::file(u16(t.at("pipe.bin"))), overwrite)) << overwrite;
    struct stat st;
    ASSERT_EQ(::stat(t.at("pipe.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(fileBytes(t.at("a.bin")), "data");
}

TEST(Directory, RecursiveRemoveTakesEntriesWhoseNamesAreNoUtf8) {
    tempFolder t;
    ASSERT_FALSE(t.path.empty());
    const std::string odd = t.at("sub\xff\xfe");
    ASSERT_EQ(::mkdir(odd.c_str(), 0777), 0);
    std::ofstream(odd + "/f\xff.txt") << "x";
    std::ofstream(t.at("g\xff.txt")) << "y";
    qx::directory d(u16(t.path));
    bool removed = false;
    EXPECT_NO_THROW(removed = d.remove(true));
    EXPECT_TRUE(removed);
    EXPECT_FALSE(d.exists());
}

// Names on disk as older shares and archive tools leave them (Latin-1 bytes, cut or odd
// sequences) must name their files when listed: each is read, copied, renamed and removed by
// the listed name, and a folder copy keeps its bytes. Valid UTF-8 is listed as its text.
TEST(Directory, ListedNamesNameTheirFilesAlsoWhenNoUtf8) {
    struct row {
        std::string onDisk;
        std::u16string listed;  // empty: not UTF-8, so no text of its own
    };
    const row rows[] = {
        {"kunde_\xE4.cvdb", u""},
        {"\xC3\x28x", u""},             // cut sequence
        {"\xED\xB3\xA4", u""},          // an encoded surrogate
        {"\xF0\x90\x82\x80\xFF", u""},   // a character above the plane, then a stray byte
        {"Z\xC3\xA4hne \xE2\x82\xAC", u"Z\u00E4hne \u20AC"},
        {"\xF0\x90\x82\x80", u"\U00010080"},
    };
    tempFolder t;
    ASSERT_FALSE(t.path.empty());
    ASSERT_EQ(::mkdir(t.at("in").c_str(), 0777), 0);
    for (const row& r : rows) writeText(t.at("in/" + r.onDisk), "is " + r.onDisk);

    const qx::directory in(u16(t.at("in")));
    size_t listed = 0;
    for (auto it = in.fileIt(); !it.atEnd(); it.next(), ++listed) {
        const qx::file f = it.entry();
        const std::string bytes = f.utf8().substr(t.at("in/").size());
        const auto r = std::find_if(std::begin(rows), std::end(rows), [&](const row& x) { return x.onDisk == bytes; });
        ASSERT_NE(r, std::end(rows)) << bytes;
        if (!r->listed.empty()) {
            EXPECT_EQ(f.name().name(), qx::string(r->listed)) << bytes;
        }
        EXPECT_TRUE(f.exists()) << bytes;
        const std::vector<unsigned char> content = f.readBytes();
        EXPECT_EQ(std::string(content.begin(), content.end()), "is " + bytes);
    }
    EXPECT_EQ(listed, std::size(rows));

    qx::copyFolderContent(in, qx::directory(u16(t.at("copy"))), nullptr);
    for (const row& r : rows) EXPECT_EQ(fileBytes(t.at("copy/" + r.onDisk)), "is " + r.onDisk) << r.onDisk;

    for (auto it = in.fileIt(); !it.atEnd(); it.next()) {
        qx::file f = it.entry();
        const qx::string name = f.name().name();
        EXPECT_TRUE(f.copy(qx::file(in.fullName(), name + u".c"), false)) << f.utf8();
        EXPECT_TRUE(f.rename(qx::file(in.fullName(), name + u".r"))) << f.utf8();
        EXPECT_TRUE(f.remove()) << f.utf8();
    }
    for (const row& r : rows) {
        EXPECT_EQ(fileBytes(t.at("in/" + r.onDisk + ".c")), "is " + r.onDisk) << r.onDisk;
        EXPECT_NE(::access(t.at("in/" + r.onDisk).c_str(), F_OK), 0) << r.onDisk;
        EXPECT_NE(::access(t.at("in/" + r.onDisk + ".r").c_str(), F_OK), 0) << r.onDisk;
    }
}

// Only a lone surrogate from a name on disk goes back as its byte; text takes U+FFFD for it, and
// names made by callers keep to UTF-8.
TEST(FsEntry, BytesOfNamesForTheSystem) {
    struct row {
        std::u16string name;
        std::string bytes;
    };
    const row rows[] = {
        {u"/a/\xDCE4.txt", "/a/\xE4.txt"},
        {u"/a/\xDC80\xDCFF", "/a/\x80\xFF"},
        {u"/a/\xD800\xDC80", "/a/\xF0\x90\x82\x80"},  // a pair, not a lone half
        {u"/a/\xD800", "/a/\xEF\xBF\xBD"},
        {u"/a/\xDC7F", "/a/\xEF\xBF\xBD"},
        {u"/a/\xDD00", "/a/\xEF\xBF\xBD"},
        {u"/a/\u00E4", "/a/\xC3\xA4"},
        {u"/a/\xDC5C", "/a/\\"},  // a "\" of a name on disk
    };
    for (const row& r : rows) EXPECT_EQ(qx::file(qx::string(r.name)).utf8(), r.bytes) << r.bytes;
    EXPECT_EQ(qx::string(u"\xDCE4").toUtf8(), "\xEF\xBF\xBD");
}

TEST(Directory, RecursiveRemoveOfALinkLeavesTheLinkedFolderAlone) {
    tempFolder t;
    ASSERT_FALSE(t.path.empty());
    const std::string real = t.at("real");
    ASSERT_EQ(::mkdir(real.c_str(), 0777), 0);
    std::ofstream(real + "/keep.txt") << "x";
    ASSERT_EQ(::symlink(real.c_str(), t.at("link").c_str()), 0);
    qx::directory link(u16(t.at("link")));
    EXPECT_FALSE(link.remove(true));
    EXPECT_TRUE(qx::file(u16(real + "/keep.txt")).exists());
}

namespace {

size_t entriesIn(const std::string& folder) {
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(folder); it != std::filesystem::directory_iterator(); ++it) ++n;
    return n;
}

} // namespace

TEST(ReplaceFile, WholeOrNotAtAll) {
    tempFolder t;
    const qx::file target(u16(t.write("out.bin", "old")));
    qx::replaceFile(target, "new", 3);
    EXPECT_EQ(t.read("out.bin"), "new");

    const std::string big(64 * 1024, 'x');
    {
        fileSizeLimit full(4096);
        EXPECT_THROW(qx::replaceFile(target, big.data(), big.size()), qx::writeFileException);
    }
    EXPECT_EQ(t.read("out.bin"), "new") << "a cut-short write leaves the old file";
    EXPECT_THROW(qx::replaceFile(qx::file(u16(t.at("missing/out.bin"))), "x", 1), qx::writeFileException);
    EXPECT_THROW(qx::replaceFile(target, [](qx::temporaryFile&) { throw std::runtime_error("failed"); }),
                 qx::writeFileException);
    qx::replaceFile(target, [](qx::temporaryFile& temporary) { writeText(temporary.byDescriptor().utf8(), "by a writer"); });
    EXPECT_EQ(t.read("out.bin"), "by a writer");
    EXPECT_EQ(entriesIn(t.path), 1u) << "no temporary file stays behind";
}

// A writer writes the file that was made for it, through its descriptor: a link in the target's
// name switched before the writer opens the name it was given leads nowhere else. Opened by its
// full name, the switched link led the write into the other folder, and the empty file made
// first replaced the target.
TEST(ReplaceFile, TheWriterWritesTheFileMadeForIt) {
    tempFolder t;
    std::filesystem::create_directory(t.at("A"));
    std::filesystem::create_directory(t.at("B"));
    ASSERT_EQ(::symlink("A", t.at("lnk").c_str()), 0);
    const qx::file target(u16(t.at("lnk/out.bin")));
    qx::replaceFile(target, [&](qx::temporaryFile& temporary) {
        ASSERT_EQ(::unlink(t.at("lnk").c_str()), 0);
        ASSERT_EQ(::symlink("B", t.at("lnk").c_str()), 0);
        writeText(temporary.byDescriptor().utf8(), "by a writer");
        std::ifstream back(temporary.byDescriptor().utf8());
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), "by a writer") << "read back as well";
    });
    EXPECT_EQ(t.read("A/out.bin"), "by a writer");
    EXPECT_EQ(entriesIn(t.at("A")), 1u);
    EXPECT_EQ(entriesIn(t.at("B")), 0u);
}

// A failed write says why, as the system gives it, in the cause of the exception; whatever
// failed, no temporary file stays behind.
TEST(ReplaceFile, FailuresCarryTheSystemsReason) {
    tempFolder t;
    t.write("plain", "x");
    const qx::file missing(u16(t.at("missing/out.bin"))), under(u16(t.at("plain/out.bin"))),
        target(u16(t.at("out.bin")));
    const std::string big(64 * 1024, 'x');
    auto reasonOf = [](const std::function<void()>& write) -> std::string {
        try {
            write();
        } catch (const qx::writeFileException& e) {
            return e.cause() ? e.cause()->text().toUtf8() : "(no cause)";
        }
        return "(no failure)";
    };
    auto writer = [&](const std::string& bytes) {
        return [&bytes](qx::temporaryFile& temporary) { temporary.byDescriptor().writeBytes(bytes.data(), bytes.size()); };
    };
    EXPECT_EQ(reasonOf([&] { qx::replaceFile(missing, "x", 1); }), "No such file or directory");
    EXPECT_EQ(reasonOf([&] { qx::replaceFile(under, "x", 1); }), "Not a directory");
    EXPECT_EQ(reasonOf([&] { qx::replaceFile(under, writer("x")); }), "Not a directory");
    // A plain write and a copy of a folder (a database's backup) say why as well.
    tempFolder source, other;
    source.write("big.bin", big);
    const qx::directory from(source.q());
    EXPECT_EQ(reasonOf([&] { qx::copyFolderContent(from, qx::directory(u16(t.at("plain/copy"))), nullptr); }),
              "Not a directory");
    {
        fileSizeLimit full(4096);
        EXPECT_EQ(reasonOf([&] { qx::replaceFile(target, big.data(), big.size()); }), "File too large");
        EXPECT_EQ(reasonOf([&] { qx::replaceFile(target, writer(big)); }), "File too large");
        EXPECT_EQ(reasonOf([&] { other.file("direct.bin").writeBytes(big.data(), big.size()); }), "File too large");
        EXPECT_EQ(reasonOf([&] { qx::copyFolderContent(from, qx::directory(u16(other.at("copy"))), nullptr); }),
                  "File too large");
    }
    EXPECT_EQ(entriesIn(t.path), 1u) << "no temporary file stays behind";
}

// A process killed while it wrote leaves its temporary files, and a later process can have its
// id (a container's first process has the same one on every start): the names those files
// hold are passed over. Taken, the first write of each later run failed.
TEST(ReplaceFile, TemporaryFilesOfAnEarlierProcessAreNoObstacle) {
    tempFolder t;
    const qx::file target(u16(t.write("out.bin", "old")));
    std::string next;
    {
        qx::temporaryFile temp(target, 0600);
        ASSERT_GE(temp.fd(), 0);
        next = temp.asFile().utf8();
    }
    const size_t dash = next.rfind('-');
    ASSERT_NE(dash, std::string::npos);
    const unsigned serial = static_cast<unsigned>(std::stoul(next.substr(dash + 1)));
    for (unsigned k = serial + 1; k < serial + 4; ++k) writeText(next.substr(0, dash + 1) + std::to_string(k) + ".tmp", "stale");
    ASSERT_NO_THROW(qx::replaceFile(target, "new", 3));
    EXPECT_EQ(t.read("out.bin"), "new");
    ASSERT_NO_THROW(qx::replaceFile(target, [](qx::temporaryFile& temporary) { writeText(temporary.byDescriptor().utf8(), "by a writer"); }));
    EXPECT_EQ(t.read("out.bin"), "by a writer");
    EXPECT_EQ(entriesIn(t.path), 4u) << "the earlier files are left as they are";
}

// Renaming over a device or a named pipe would take its name: as root, writing to /dev/full
// made it an ordinary file.
TEST(ReplaceFile, OnlyRegularFilesAreReplaced) {
    tempFolder t;
    ASSERT_EQ(::mkfifo(t.at("pipe.bin").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(t.at("pipe.bin").c_str(), t.at("link.bin").c_str()), 0);
    for (const char* name : {"pipe.bin", "link.bin"}) {
        const qx::file target(u16(t.at(name)));
        EXPECT_THROW(qx::replaceFile(target, "x", 1), qx::writeFileException) << name;
        EXPECT_THROW(qx::replaceFile(target, [](qx::temporaryFile& temporary) { writeText(temporary.byDescriptor().utf8(), "x"); }),
                     qx::writeFileException) << name;
        struct stat st;
        ASSERT_EQ(::stat(t.at(name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << name;
    }
    EXPECT_EQ(entriesIn(t.path), 2u) << "no temporary file stays behind";
}

// The new file took the process's default mode and owner: a private file (0600) came back
// readable by all, and a user's file rewritten by root became root's, which the user could then
// no longer change.
TEST(ReplaceFile, KeepsTheModeAndOwnerOfTheFileItReplaces) {
    tempFolder t;
    const qx::file target(u16(t.write("out.bin", "old")));
    const std::function<void()> rewrites[] = {
        [&] { qx::replaceFile(target, "new", 3); },
        [&] { qx::replaceFile(target, [](qx::temporaryFile& temporary) { writeText(temporary.byDescriptor().utf8(), "by a writer"); }); },
    };
    // As root the owner is given back too; otherwise only what a user may give.
    const bool root = ::geteuid() == 0;
    for (const mode_t mode : {0600, 0640, 0664}) {
        for (const auto& rewrite : rewrites) {
            ASSERT_EQ(::chmod(target.utf8().c_str(), mode), 0);
            if (root) {
                ASSERT_EQ(::chown(target.utf8().c_str(), 65534, 65534), 0);
            }
            rewrite();
            struct stat st;
            ASSERT_EQ(::stat(target.utf8().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
            if (root) {
                EXPECT_EQ(std::make_pair(st.st_uid, st.st_gid), std::make_pair(uid_t(65534), gid_t(65534)));
            }
        }
    }
    EXPECT_EQ(entriesIn(t.path), 1u) << "no temporary file stays behind";
}

// The temporary name adds to the target's: a target whose name is near the longest a folder
// entry may have (255 bytes) could not be written at all.
TEST(ReplaceFile, TargetWithTheLongestName) {
    tempFolder t;
    std::string wide;
    for (int i = 0; i < 83; ++i) wide += "\u6587";  // three bytes each: the cut must not split one
    for (const std::string& name : {std::string(250, 'a') + ".bin", wide + ".bin"}) {
        const qx::file target(u16(t.at(name)));
        ASSERT_NO_THROW(qx::replaceFile(target, "bytes", 5)) << name.size();
        EXPECT_EQ(t.read(name), "bytes");
        ASSERT_NO_THROW(qx::replaceFile(target, [](qx::temporaryFile& temporary) { writeText(temporary.byDescriptor().utf8(), "by a writer"); }));
        EXPECT_EQ(t.read(name), "by a writer");
        EXPECT_TRUE(target.remove());
    }
    EXPECT_EQ(entriesIn(t.path), 0u) << "no temporary file stays behind";
}

// Another process waits for the lock; this one takes it again, under another name of the
// same folder, without waiting for itself.
TEST(FolderLock, NestsWithinAProcessAndMakesAnotherOneWait) {
    if (!locktest::lockTableReadable()) GTEST_SKIP() << "no /proc/locks to see the other process wait";
    tempFolder t;
    ASSERT_EQ(::symlink(t.path.c_str(), t.at("alias").c_str()), 0);
    const qx::directory folder(t.q()), alias(u16(t.at("alias")));
    const int code = locktest::childWhileLocked(
        folder,
        [&] {
            const qx::folderLock mine(alias);
            writeText(t.at("child"), "had the lock");
            return mine.held() ? 0 : 1;
        },
        [&] {
            const qx::folderLock again(alias);
            EXPECT_TRUE(again.held());
            EXPECT_FALSE(qx::file(u16(t.at("child"))).exists()) << "the other process did not wait";
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(t.read("child"), "had the lock");
    EXPECT_FALSE(qx::folderLock(qx::directory(u16(t.at("missing")))).held());
}
