#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include "dbFixture.h"
#include "fileSizeLimit.h"
#include "lockTurns.h"
#include "unprivileged.h"
#include "qx/bulkIo.h"
#include "qxDentalBase/formatVersion.h"

namespace {

// Set only in a forked child: the rename within its folder that would give a file this last
// name ends the process before it happens, as a kill at that moment would.
const char* gKilledBeforeRenameTo = nullptr;

} // namespace

extern "C" __attribute__((visibility("default"))) int renameat(int fromFolder, const char* from, int toFolder,
                                                               const char* to) noexcept {
    static const auto real = [] {
        void* address = dlsym(RTLD_NEXT, "renameat");
        int (*f)(int, const char*, int, const char*);
        std::memcpy(&f, &address, sizeof f);
        return f;
    }();
    if (gKilledBeforeRenameTo && std::strcmp(to, gKilledBeforeRenameTo) == 0) ::_exit(9);
    return real(fromFolder, from, toFolder, to);
}

namespace {

using namespace qxdentalbase;
using namespace dbtest;

// Makes inside folder a chain of folders, first then names of up to 200 bytes, whose deepest one
// has a full name of length bytes, and in it the file "f" holding content. Made through handles:
// the system takes no longer full name than 4,095 bytes.

// How many temporary files lie in the folder (every one the library makes ends so).
size_t temporariesIn(const std::string& folder) {
    const std::vector<std::string> names = entriesOf(folder);
    return static_cast<size_t>(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".tmp"); }));
}

bool makeChain(const std::string& folder, const std::string& first, size_t length, const std::string& content) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t reached = folder.size();
    std::string name = first;
    while (fd >= 0) {
        reached += 1 + name.size();
        const int next = ::mkdirat(fd, name.c_str(), 0755) == 0 ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
        if (fd < 0 || reached >= length) break;
        const size_t rest = length - reached - 1;
        name.assign(rest <= 200 ? rest : rest - 200 >= 2 ? 200 : 100, 'd');
    }
    if (fd < 0 || reached != length) return false;
    const int out = ::openat(fd, "f", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(fd);
    const bool ok = out >= 0 && ::write(out, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    return ::close(out) == 0 && ok;
}

// Every entry under the folder handle fd, named from it, in order of names: folders end in
// "/", files carry "=" and their bytes. Read through handles, however deep.
void treeAt(int fd, const std::string& prefix, std::vector<std::string>& out) {
    std::vector<std::string> names;
    if (DIR* d = ::fdopendir(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        struct stat st;
        if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const int sub = ::openat(fd, n.c_str(), (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
        if (S_ISDIR(st.st_mode)) {
            out.push_back(prefix + n + "/");
            if (sub >= 0) treeAt(sub, prefix + n + "/", out);
        } else {
            std::string bytes(static_cast<size_t>(st.st_size), '\0');
            if (sub < 0 || ::read(sub, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) bytes = "?";
            out.push_back(prefix + n + "=" + bytes);
        }
        if (sub >= 0) ::close(sub);
    }
}

std::vector<std::string> treeOf(const std::string& folder) {
    std::vector<std::string> out;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        treeAt(fd, std::string(), out);
        ::close(fd);
    }
    return out;
}

struct formatFixture : dbFolder {
    // A protected file of the given format number (header 5), or of format 0 with header 2.
    qx::file withFormat(const std::string& name, std::vector<int32_t> format) {
        qx::file f = t.file(name);
        writeHandMade(f, {"<x/>", databaseBase(), 0, true, format});
        return f;
    }
};

TEST_F(formatFixture, NewerFormatQueries) {
    const int32_t sum = static_cast<int32_t>(referenceChecksum(databaseBase()));
    struct { const char* what; std::vector<int32_t> format; bool newer; bool newerThan1; } cases[] = {
        {"format 3", {5, sum, 3}, false, true},
        {"format 4", {5, sum, 4}, true, true},
        {"format 0", {5, sum, 0}, false, false},
        {"no third integer", {2, sum}, false, false},
        {"negative other than -1", {5, sum, -2}, true, true},
        {"-1 itself", {5, sum, -1}, false, false},
    };
    for (const auto& c : cases) {
        qx::file f = withFormat("f.cvdb", c.format);
        EXPECT_EQ(isInNewerFormatOuter(f), c.newer) << c.what;
        EXPECT_EQ(isInNewerFormatInner(f, 3), c.newer) << c.what;
        EXPECT_EQ(isInNewerFormatInner(f, 0xFFFFFFFFu), c.newer) << c.what;
        EXPECT_EQ(isInNewerFormatInner(f, 1), c.newerThan1) << c.what;
    }
    for (qx::file f : {t.file("missing.cvdb"), t.file("plain.cvdb", "<plain/>")}) {
        EXPECT_FALSE(isInNewerFormatOuter(f));
        EXPECT_FALSE(isInNewerFormatInner(f, 0));
    }
}

TEST_F(formatFixture, MinimumVersion) { EXPECT_EQ(currentMinCvVersion(), qx::version(8, 3, 1, 0)); }

TEST_F(formatFixture, CheckDatabaseVersionLooksAtEveryDatabaseFile) {
    const int32_t sum = static_cast<int32_t>(referenceChecksum(databaseBase()));
    EXPECT_TRUE(databaseConfig::instance()->checkDatabaseVersion()) << "empty folder";
    withFormat("a.cvdb", {5, sum, 3});
    withFormat("newer.other", {5, sum, 9});
    EXPECT_TRUE(databaseConfig::instance()->checkDatabaseVersion());
    withFormat(".hidden.cvdb", {5, sum, 4});
    EXPECT_FALSE(databaseConfig::instance()->checkDatabaseVersion()) << "hidden files count";
}

TEST_F(formatFixture, BackupRenamesAndReplacesAnOlderBackup) {
    qx::binaryBuffer b = bufferOf("v");
    encryptDatabaseFile(b, t.file("parts.cvdb"));
    t.file("parts.backup", "older backup");
    qx::file backup = backupDatabaseFile(t.file("parts.cvdb"));
    EXPECT_EQ(backup.fullName(), t.file("parts.backup").fullName());
    EXPECT_FALSE(t.file("parts.cvdb").exists());
    qx::binaryBuffer out;
    decryptDatabaseFile(backup, out);
    EXPECT_EQ(textOf(out), "v");
    EXPECT_FALSE(qx::directory(t.q() + u"/dbBackup").exists()) << "the file is already in format 3";
}

TEST_F(formatFixture, BackupOfAFileNamedLikeItsBackupKeepsTheFile) {
    qx::binaryBuffer b = bufferOf("v");
    encryptDatabaseFile(b, t.file("parts.backup"));
    EXPECT_THROW(backupDatabaseFile(t.file("parts.backup")), qx::fileDeleteException);
    qx::binaryBuffer out;
    decryptDatabaseFile(t.file("parts.backup"), out);
    EXPECT_EQ(textOf(out), "v");
}

TEST_F(formatFixture, BackupOfAMissingFileIsEmpty) {
    qx::file backup = backupDatabaseFile(t.file("none.cvdb"));
    EXPECT_TRUE(backup.empty());
    EXPECT_TRUE(qx::directory(t.q() + u"/dbBackup/v3").exists()) << "a missing file counts as older";

    // Without its folder, or without a name, nothing is made: not the folder, not a backup in
    // the current folder.
    ASSERT_EQ(::mkdir(t.at("current").c_str(), 0755), 0);
    const qx::directory saved = qx::directory::current();
    ASSERT_TRUE(qx::directory(t.q() + u"/current").makeCurrent());
    EXPECT_TRUE(backupDatabaseFile(t.file("gone/none.cvdb")).empty());
    EXPECT_TRUE(backupDatabaseFile(qx::file()).empty());
    ASSERT_TRUE(saved.makeCurrent());
    EXPECT_FALSE(qx::directory(t.q() + u"/gone").exists());
    EXPECT_TRUE(qx::directory(t.q() + u"/current").isEmpty());
}

TEST_F(formatFixture, BackupThatCannotRemoveTheOldBackupThrows) {
    writeOlderLayout(t.file("parts.cvdb"), "<old/>", databaseBase(), false);
    ASSERT_EQ(::mkdir(t.at("parts.backup").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(t.at("parts.backup/x").c_str(), 0755), 0);
    EXPECT_THROW(backupDatabaseFile(t.file("parts.cvdb")), qx::fileDeleteException);
    EXPECT_TRUE(t.file("parts.cvdb").exists());
}

TEST_F(formatFixture, CompleteBackupIsMadeOnceWithoutBackupFolders) {
    writeOlderLayout(t.file("parts.cvdb"), "<old/>", databaseBase(), false);
    for (const char* d : {"sub", "sub/UCBackup", "sub/deeper", "sub/deeper/DBBACKUP", "ucbackup", "dbBackup"})
        ASSERT_EQ(::mkdir(t.at(d).c_str(), 0755), 0);
    t.file("sub/deeper/keep.txt", "keep");
    t.file("sub/UCBackup/drop.txt", "drop");
    t.file("sub/deeper/DBBACKUP/drop.txt", "drop");
    t.file(".hidden", "h");
    ASSERT_EQ(::symlink(t.at("sub").c_str(), t.at("link").c_str()), 0);

    backupDatabaseFile(t.file("parts.cvdb"));
    const std::string v3 = "dbBackup/v3/";
    struct { const char* path; bool copied; } cases[] = {
        {"parts.cvdb", true}, {"sub/deeper/keep.txt", true}, {".hidden", true},
        {"sub/UCBackup", false}, {"sub/deeper/DBBACKUP", false}, {"ucbackup", false}, {"dbBackup", false},
        {"link", false}, {"parts.backup", false},
    };
    for (const auto& c : cases) EXPECT_EQ(::access(t.at(v3 + c.path).c_str(), F_OK) == 0, c.copied) << c.path;
    EXPECT_EQ(entriesOf(t.at("dbBackup")), std::vector<std::string>{"v3"}) << "nothing half-made stays";

    // Once made, never again.
    writeOlderLayout(t.file("parts.cvdb"), "<old/>", databaseBase(), false);
    t.file("later.txt", "later");
    backupDatabaseFile(t.file("parts.cvdb"));
    EXPECT_FALSE(t.file(v3 + "later.txt").exists());
}

// The copy is made under a name of its own: what a user keeps at a name the copy once took
// ("dbBackup/v3.partial") was removed with it, and a rewrite's new file took "FILE.tmp".
TEST_F(formatFixture, NamesTheLibraryOnceTookStayAsTheyAre) {
    writeOlderLayout(t.file("parts.cvdb"), "<old/>", databaseBase(), false);
    t.write("dbBackup/v3.partial/license.key", "kept");
    t.write("parts.cvdb.tmp", "kept too");
    replaceDatabaseFile(t.file("parts.cvdb"), [](qx::temporaryFile& fresh) {
        qx::binaryBuffer b = bufferOf("<new/>");
        encryptDatabaseFile(b, fresh);
    });
    EXPECT_EQ(readFormatNumber(t.file("parts.cvdb")), currentFormatNumber);
    EXPECT_EQ(t.read("dbBackup/v3.partial/license.key"), "kept");
    EXPECT_EQ(t.read("parts.cvdb.tmp"), "kept too");
    EXPECT_TRUE(t.file("dbBackup/v3/parts.cvdb").exists());
    EXPECT_EQ(entriesOf(t.at("dbBackup")), (std::vector<std::string>{"v3", "v3.partial"}));
}

TEST_F(formatFixture, CompleteBackupCopiesAFileWhoseNameIsNoUtf8) {
    writeOlderLayout(t.file("parts.cvdb"), "<old/>", databaseBase(), false);
    // "\xE9t\xE9.txt" as a Windows tool may leave it: in Latin-1 bytes.
    const std::string latin1 = t.write("\xE9t\xE9.txt", "kept");
    t.file("other.txt", "other");

    const qx::file backup = backupDatabaseFile(t.file("parts.cvdb"));
    EXPECT_TRUE(backup.exists());
    EXPECT_TRUE(t.file("dbBackup/v3/parts.cvdb").exists());
    EXPECT_TRUE(t.file("dbBackup/v3/other.txt").exists());
    EXPECT_EQ(::access(latin1.c_str(), F_OK), 0) << "left where it is";
    EXPECT_EQ(t.read("dbBackup/v3/\xE9t\xE9.txt"), "kept") << "copied under the same bytes";
}

// Another user's private file in the database folder could not be copied, so every complete
// backup failed and with it every convert and part-type change there ("Error writing file
// .../dbBackup/v3.partial/license.key"), for as long as the file was there. Root reads any
// file, so the backup runs as an unprivileged user when the test is root.
TEST_F(formatFixture, CompleteBackupPassesOverAFileItCannotRead) {
    writeOlderLayout(t.file("parts.cvdb"), "<old/>", databaseBase(), false);
    t.file("other.txt", "other");
    t.file("license.key", "private");
    // The user the work runs as owns the folder, as a database folder's users do.
    const bool root = ::geteuid() == 0;
    if (root) {
        for (const char* name : {"", "parts.cvdb", "other.txt"})
            ASSERT_EQ(::chown(t.at(name).c_str(), 65534, 65534), 0) << name;
    }
    ASSERT_EQ(::chmod(t.at("license.key").c_str(), root ? 0600 : 0), 0);
    enum { done, failed, cannotRunHere };
    auto run = [&]() -> int {
        if (::access(t.at("license.key").c_str(), R_OK) == 0) return cannotRunHere;
        try {
            createCompleteBackupIfNecessary(t.file("parts.cvdb"));
            return done;
        } catch (const qx::exception&) {
            return failed;
        }
    };
    const int outcome = asUnprivilegedUser(run, cannotRunHere);
    if (outcome == cannotRunHere) GTEST_SKIP() << "the private file can be read here";
    EXPECT_EQ(outcome, done);
    EXPECT_TRUE(t.file("dbBackup/v3/parts.cvdb").exists());
    EXPECT_TRUE(t.file("dbBackup/v3/other.txt").exists());
    EXPECT_FALSE(t.file("dbBackup/v3/license.key").exists());
    EXPECT_EQ(t.read("license.key"), "private") << "left where it is";
}

// A database folder that cannot be listed passed for one without newer files ("db check" said
// ok), and its one-time backup was made empty and kept as complete. Both are read errors, and no
// backup is left. Root lists any folder, so the work is the unprivileged user's.
TEST_F(formatFixture, AFolderThatCannotBeListedIsAReadError) {
    const int32_t sum = static_cast<int32_t>(referenceChecksum(databaseBase()));
    withFormat("newer.cvdb", {5, sum, 4});
    writeOlderLayout(t.file("parts.cvdb"), "<old/>", databaseBase(), false);
    ASSERT_EQ(::chmod(t.path.c_str(), 0333), 0);
    enum { readErrors, checked, backedUp, cannotRunHere };
    auto run = [&]() -> int {
        if (::access(t.path.c_str(), R_OK) == 0) return cannotRunHere;
        try {
            databaseConfig::instance()->checkDatabaseVersion();
            return checked;
        } catch (const qx::readDirException&) {
        }
        try {
            createCompleteBackupIfNecessary(t.file("parts.cvdb"));
            return backedUp;
        } catch (const qx::readDirException&) {
            return readErrors;
        }
    };
    const int outcome = asUnprivilegedUser(run, cannotRunHere);
    ASSERT_EQ(::chmod(t.path.c_str(), 0700), 0);
    if (outcome == cannotRunHere) GTEST_SKIP() << "no unprivileged user here, or it may list the folder";
    EXPECT_EQ(outcome, readErrors);
    EXPECT_FALSE(qx::directory(t.q() + u"/dbBackup/v3").exists());
}

TEST_F(formatFixture, NoCompleteBackupWhenAnotherFileIsConverted) {
    const int32_t sum = static_cast<int32_t>(referenceChecksum(databaseBase()));
    withFormat("a.cvdb", {5, sum, 3});
    withFormat("b.cvdb", {5, sum, 2});
    backupDatabaseFile(t.file("b.cvdb"));
    EXPECT_FALSE(qx::directory(t.q() + u"/dbBackup").exists());
    EXPECT_TRUE(t.file("b.backup").exists());
}

TEST_F(formatFixture, CopyFailingMidBackupLeavesNoBackupAndIsRetried) {
    writeOlderLayout(t.file("parts.cvdb"), "<old/>", databaseBase(), false);
    ASSERT_EQ(::mkdir(t.at("a").c_str(), 0755), 0);
    t.file("a/first.txt", "copied before the failure");
    t.file("z/large.bin", std::string(256 * 1024, 'x'));
    {
        // The disk fills while the last file is copied.
        const fileSizeLimit full(64 * 1024);
        EXPECT_THROW(backupDatabaseFile(t.file("parts.cvdb")), qx::writeFileException);
    }
    EXPECT_EQ(entriesOf(t.at("dbBackup")), std::vector<std::string>{}) << "no backup, nothing half-made";
    EXPECT_TRUE(t.file("parts.cvdb").exists()) << "nothing renamed";

    qx::file backup = backupDatabaseFile(t.file("parts.cvdb"));
    EXPECT_TRUE(t.file("dbBackup/v3/a/first.txt").exists());
    EXPECT_EQ(t.read("dbBackup/v3/z/large.bin").size(), 256u * 1024);
    EXPECT_TRUE(backup.exists());
}

// A folder whose full name came within 20 bytes of the system's limit of 4,096 made every
// complete backup fail, and with it every convert in the database folder ("Error writing file
// .../dbBackup/v3.partial/..."), for as long as it was there: its copy lies 20 bytes deeper.
TEST_F(formatFixture, ConvertCopiesAFolderChainNearThePathLimit) {
    writeOlderLayout(t.file("parts.cvdb"), "<old/>", databaseBase(), false);
    ASSERT_TRUE(makeChain(t.path, "z", 4090, "deep"));
    const std::vector<std::string> tree = treeOf(t.at("z"));
    ASSERT_GT(tree.size(), 20u);
    ASSERT_EQ(tree.back().substr(tree.back().size() - 7), "/f=deep");

    replaceDatabaseFile(t.file("parts.cvdb"), [](qx::temporaryFile& fresh) {
        qx::binaryBuffer b = bufferOf("<new/>");
        encryptDatabaseFile(b, fresh);
    });
    EXPECT_EQ(readFormatNumber(t.file("parts.cvdb")), currentFormatNumber);
    EXPECT_TRUE(treeOf(t.at("dbBackup/v3/z")) == tree) << "the copy differs";
    EXPECT_EQ(entriesOf(t.at("dbBackup")), std::vector<std::string>{"v3"});
}

// A copy that failed deep in such a chain (here the disk fills at its last file) could not be
// taken back: what lay below the system's limit on a full name stayed in "dbBackup/v3.partial",
// and every later backup failed to remove it ("Error writing file .../dbBackup/v3.partial").
TEST_F(formatFixture, CopyFailingInAFolderChainNearThePathLimitIsTakenBack) {
    writeOlderLayout(t.file("parts.cvdb"), "<old/>", databaseBase(), false);
    ASSERT_TRUE(makeChain(t.path, "z", 4090, std::string(256 * 1024, 'x')));
    {
        const fileSizeLimit full(64 * 1024);
        EXPECT_THROW(backupDatabaseFile(t.file("parts.cvdb")), qx::writeFileException);
    }
    EXPECT_EQ(entriesOf(t.at("dbBackup")), std::vector<std::string>{});
    EXPECT_NO_THROW(backupDatabaseFile(t.file("parts.cvdb")));
    EXPECT_TRUE(treeOf(t.at("dbBackup/v3/z")) == treeOf(t.at("z"))) << "the copy differs";
}

// Two converting processes: the second waits while the first makes the copy, and then finds it
// made. Without turns it removed the first one's half-made copy and made its own.
TEST_F(formatFixture, CompleteBackupWaitsForAnotherProcessMakingIt) {
    if (!locktest::lockTableReadable()) GTEST_SKIP() << "no /proc/locks to see the other process wait";
    writeOlderLayout(t.file("a.cvdb"), "<a/>", databaseBase(), false);
    writeOlderLayout(t.file("b.cvdb"), "<b/>", databaseBase(), false);
    const int code = locktest::childWhileLocked(
        qx::directory(t.q()), [&] { return backupDatabaseFile(t.file("b.cvdb")).exists() ? 0 : 1; },
        [&] {
            // The first process, half-way through its copy, then done.
            t.file("dbBackup/v3.partial/a.cvdb", "copied by the first");
            ASSERT_EQ(::rename(t.at("dbBackup/v3.partial").c_str(), t.at("dbBackup/v3").c_str()), 0);
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(t.read("dbBackup/v3/a.cvdb"), "copied by the first");
    EXPECT_FALSE(t.file("dbBackup/v3/b.cvdb").exists()) << "no second copy";
    EXPECT_TRUE(t.file("b.backup").exists());
}

// Two processes rewriting one file: the second waits while the first is writing, then takes
// its turn; both succeed and nothing is left beside the file.
TEST_F(formatFixture, RewritesOfOneFileByTwoProcessesTakeTurns) {
    if (!locktest::lockTableReadable()) GTEST_SKIP() << "no /proc/locks to see the other process wait";
    const int32_t sum = static_cast<int32_t>(referenceChecksum(databaseBase()));
    const qx::file f = withFormat("parts.cvdb", {5, sum, 3});
    auto rewrite = [&](const char* content, const std::function<void()>& whileWriting) {
        replaceDatabaseFile(f, [&](qx::temporaryFile& fresh) {
            qx::writeAtFully(fresh.fd(), 0, content, std::strlen(content));
            whileWriting();
        });
        return 0;
    };
    locktest::childProcess first([&] {
        return rewrite("first", [&] {
            t.file("writing", "");
            while (!t.file("go").exists()) ::usleep(1000);
        });
    });
    first.waitUntilBlockedOrDone([&] { return t.file("writing").exists(); });
    locktest::childProcess second([&] { return rewrite("second", [] {}); });
    second.waitUntilBlockedOrDone();
    t.file("go", "");
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(t.read("parts.cvdb"), "second");
    EXPECT_FALSE(t.file("parts.backup").exists());
    EXPECT_EQ(temporariesIn(t.path), 0u);
}

// The new file is written beside the old one under a longer name: a database file whose name is
// near the longest a folder entry may have, with a backup name that fits, could not be rewritten.
TEST_F(formatFixture, RewriteOfAFileWithANameNearTheLongest) {
    const std::string wide = "\u6587\u6587\u6587\u6587";  // the cut for the new file's name falls inside one
    for (const std::string& name : {std::string(246, 'a') + ".cvdb", std::string(247, 'b') + ".cvdb",
                                    std::string(248, 'c') + ".cvdb", std::string(240, 'd') + "." + wide}) {
        const qx::file f = t.file(name, "old");
        ASSERT_NO_THROW(replaceDatabaseFile(f, [](qx::temporaryFile& fresh) { qx::writeAtFully(fresh.fd(), 0, "new", 3); }))
            << name.size();
        EXPECT_EQ(t.read(name), "new") << name.size();
        ASSERT_TRUE(f.remove());
    }
    for (const auto& e : std::filesystem::directory_iterator(t.path))
        EXPECT_EQ(e.path().filename(), "dbBackup") << "left beside the file";
}

// A rewrite killed just before the new file takes the name: the old file is still there under
// it (it was moved to its backup name, and the part-type table then read as empty), and the next
// rewrite goes through and leaves nothing beside the file.
TEST_F(formatFixture, RewriteKilledBeforeItsLastRenameKeepsTheFile) {
    const qx::file f = t.file("parts.cvdb", "old");
    const std::string name = "parts.cvdb";
    locktest::childProcess killed([&] {
        gKilledBeforeRenameTo = name.c_str();
        replaceDatabaseFile(f, [](qx::temporaryFile& fresh) { qx::writeAtFully(fresh.fd(), 0, "new", 3); });
        return 0;
    });
    ASSERT_EQ(killed.exitCode(), 9) << "the rewrite reached its last rename";
    ASSERT_TRUE(f.exists());
    EXPECT_EQ(t.read("parts.cvdb"), "old");
    replaceDatabaseFile(f, [](qx::temporaryFile& fresh) { qx::writeAtFully(fresh.fd(), 0, "next", 4); });
    EXPECT_EQ(t.read("parts.cvdb"), "next");
    EXPECT_FALSE(t.file("parts.backup").exists());
    EXPECT_LE(temporariesIn(t.path), 1u) << "the killed run's file alone";
}

} // namespace
