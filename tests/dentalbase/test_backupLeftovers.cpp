// What a copy of the database folder leaves in "dbBackup" when its run ends half-way, and the
// mode the copy is made with.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdarg>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include "dbFixture.h"
#include "qx/log.h"
#include "qxDentalBase/formatVersion.h"

namespace {

// Set by a test: the copy's first mkdirat of a folder, or open to make a file, of this name
// writes one byte to gReachedSignal, then waits until a byte can be read from gGoOn (never, for a
// process that is killed there).
std::atomic<const char*> gStopAt{nullptr};
int gReachedSignal = -1, gGoOn = -1;

void stopAt(const char* name) {
    const char* stop = gStopAt.load();
    const char* slash = std::strrchr(name, '/');
    if (stop && std::strcmp(slash ? slash + 1 : name, stop) == 0 && gStopAt.exchange(nullptr) == stop) {
        char c = 's';
        if (::write(gReachedSignal, &c, 1) != 1) ::_exit(98);
        while (::read(gGoOn, &c, 1) < 0 && errno == EINTR) {
        }
    }
}

template <class F>
F real(const char* name) {
    void* address = dlsym(RTLD_NEXT, name);
    F f;
    std::memcpy(&f, &address, sizeof f);
    return f;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int mkdirat(int at, const char* name, mode_t mode) noexcept {
    static const auto next = real<int (*)(int, const char*, mode_t)>("mkdirat");
    stopAt(name);
    return next(at, name, mode);
}

extern "C" __attribute__((visibility("default"))) int openat(int at, const char* name, int flags, ...) {
    static const auto next = real<int (*)(int, const char*, int, ...)>("openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
    va_end(args);
    if (flags & O_CREAT) stopAt(name);
    return next(at, name, flags, mode);
}

namespace {

using namespace qxdentalbase;
using namespace dbtest;

mode_t modeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// This process's umask for the life of the object.
struct scopedUmask {
    explicit scopedUmask(mode_t m) : saved(::umask(m)) {}
    ~scopedUmask() { ::umask(saved); }
    mode_t saved;
};

// What the library logs meanwhile, at info and above.
struct logCapture {
    std::FILE* file = std::tmpfile();
    logCapture() {
        qxlog::logManager::setLevel(u"qxdentalbase", qxlog::info);
        qxlog::logManager::setOutput(file);
    }
    ~logCapture() {
        qxlog::logManager::setOutput(nullptr);
        qxlog::logManager::setLevel(u"qxdentalbase", qxlog::off);
        if (file) std::fclose(file);
    }
    std::string text() const {
        if (!file) return {};
        std::fflush(file);
        std::string out(1 << 16, '\0');
        std::rewind(file);
        out.resize(std::fread(out.data(), 1, out.size(), file));
        return out;
    }
};

// A folder's lock held as another thread of this process (its own descriptor) holds it.
struct heldFolder {
    int fd;
    explicit heldFolder(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~heldFolder() {
        if (fd >= 0) ::close(fd);
    }
};

// Another process that holds the lock of a folder until the object goes.
struct holdingProcess {
    pid_t pid = -1;
    int go[2] = {-1, -1};
    bool holds = false;
    explicit holdingProcess(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            ::close(ready[0]);
            const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
            const char c = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            if (::write(ready[1], &c, 1) != 1) ::_exit(1);
            char x;
            while (::read(go[0], &x, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        char c = 'n';
        holds = ::read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
    }
    ~holdingProcess() {
        if (go[1] >= 0) ::close(go[1]);
        if (pid > 0) ::waitpid(pid, nullptr, 0);
    }
};

struct leftoverFixture : dbFolder {
    std::string root() const { return t.at("dbBackup"); }
    qx::file olderFile() {
        qx::file f = t.file("parts.cvdb");
        writeOlderLayout(f, "<old/>", databaseBase(), false);
        return f;
    }
};

// A run killed during its copy left a folder of a random name in "dbBackup" ("qxAbC123", 266 MB
// in the report) that no later run removed and that nothing explained, and "dbBackup/v3" came
// out 0700 where mkdir gives 0755 under umask 022. The copy is killed here where it makes a
// chosen file of the top folder (its folders are copied before its files); the next run removes
// what it left, says so, and makes the whole copy.
TEST_F(leftoverFixture, ACopyKilledHalfWayIsNamedForWhatItIsAndTheNextRunRemovesIt) {
    const scopedUmask mask(022);
    const qx::file f = olderFile();
    t.file("a/first.txt", "copied before the kill");
    t.file("stop", "copied after it");
    int reached[2], goOn[2];
    ASSERT_EQ(::pipe(reached), 0);
    ASSERT_EQ(::pipe(goOn), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        gReachedSignal = reached[1];
        gGoOn = goOn[0];
        gStopAt = "stop";
        try {
            createCompleteBackupIfNecessary(f);
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(reached[1]);
    ::close(goOn[0]);
    char c = 0;
    const bool stopped = ::read(reached[0], &c, 1) == 1;
    ::close(reached[0]);
    const std::vector<std::string> during = entriesOf(root());
    bool heldDuring = false;
    if (during.size() == 1) heldDuring = heldFolder(root() + "/" + during[0]).fd < 0;
    ::kill(child, SIGKILL);
    ::close(goOn[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(stopped) << "the copy never reached the folder";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    ASSERT_EQ(during.size(), 1u);
    const std::string left = during[0];
    EXPECT_TRUE(std::regex_match(left, std::regex("v3\\.unfinished-" + std::to_string(child) + "-[0-9]+"))) << left;
    EXPECT_TRUE(heldDuring) << "a copy being made is held";
    EXPECT_EQ(modeOf(root() + "/" + left), 0755u);
    EXPECT_EQ(entriesOf(root()), std::vector<std::string>{left}) << "the kill leaves it";
    EXPECT_EQ(t.read("dbBackup/" + left + "/a/first.txt"), "copied before the kill");

    const logCapture log;
    createCompleteBackupIfNecessary(f);
    EXPECT_EQ(entriesOf(root()), std::vector<std::string>{"v3"});
    EXPECT_EQ(t.read("dbBackup/v3/a/first.txt"), "copied before the kill");
    EXPECT_EQ(t.read("dbBackup/v3/stop"), "copied after it");
    EXPECT_NE(log.text().find("removed " + root() + "/" + left + ": a copy of the database folder that a run left unfinished"),
              std::string::npos)
        << log.text();
}

// "dbBackup/v3" and every folder in it get the mode mkdir gives, as folders that users and their
// backup tools read.
TEST_F(leftoverFixture, TheCopyHasTheModeMkdirGives) {
    const qx::file f = olderFile();
    t.file("sub/x.txt", "x");
    for (const mode_t mask : {022, 027, 002, 077}) {
        SCOPED_TRACE(mask);
        std::filesystem::remove_all(root());
        {
            const scopedUmask m(mask);
            createCompleteBackupIfNecessary(f);
        }
        EXPECT_EQ(modeOf(root() + "/v3"), 0777u & ~mask);
        EXPECT_EQ(modeOf(root() + "/v3/sub"), 0777u & ~mask);
        EXPECT_EQ(t.read("dbBackup/v3/sub/x.txt"), "x");
    }
}

// Only an unfinished copy that no run holds goes, also beside a finished "v3" where no copy is
// made; one being made (held by another thread or process), a name a user may have given, a
// link of that name (and what it leads to) and a file stay.
TEST_F(leftoverFixture, OnlyCopiesThatNoRunHoldsAreRemoved) {
    const qx::file f = olderFile();
    t.file("outside/kept.txt", "kept");
    enum kindOf { folder, heldHere, heldElsewhere, linkToOutside, plainFile };
    const struct {
        const char* name;
        kindOf kind;
        bool removed;
    } rows[] = {
        {"v3.unfinished-4194304-1", folder, true},
        {"v3.unfinished-1-17", folder, true},
        {"v3.unfinished-12-1", heldHere, false},
        {"v3.unfinished-13-2", heldElsewhere, false},
        {"v3.unfinished-14-3", linkToOutside, false},
        {"v3.unfinished-15-4", plainFile, false},
        {"v3.unfinished-mine", folder, false},
        {"v3.unfinished-1-2-3", folder, false},
        {"v3.unfinished-", folder, false},
        {"v3.partial", folder, false},
        {"v2.unfinished-5-5", folder, false},
    };
    for (const bool copyMade : {false, true}) {
        SCOPED_TRACE(copyMade ? "the call makes the copy" : "v3 is there");
        std::filesystem::remove_all(root());
        if (!copyMade) t.file("dbBackup/v3/parts.cvdb", "made before");
        std::vector<std::unique_ptr<heldFolder>> heldByThread;
        std::vector<std::unique_ptr<holdingProcess>> heldByProcess;
        for (const auto& r : rows) {
            const std::string path = root() + "/" + r.name;
            if (r.kind == linkToOutside) {
                ASSERT_EQ(::symlink(t.at("outside").c_str(), path.c_str()), 0);
            } else if (r.kind == plainFile) {
                t.file(std::string("dbBackup/") + r.name, "a file");
            } else {
                t.file(std::string("dbBackup/") + r.name + "/deep/part.bin", std::string(4096, 'p'));
            }
            if (r.kind == heldHere) {
                heldByThread.push_back(std::make_unique<heldFolder>(path));
                ASSERT_GE(heldByThread.back()->fd, 0);
            }
            if (r.kind == heldElsewhere) {
                heldByProcess.push_back(std::make_unique<holdingProcess>(path));
                ASSERT_TRUE(heldByProcess.back()->holds);
            }
        }
        const logCapture log;
        createCompleteBackupIfNecessary(f);
        const std::string logged = log.text();
        for (const auto& r : rows) {
            const std::string path = root() + "/" + r.name;
            EXPECT_EQ(::access(path.c_str(), F_OK) != 0, r.removed) << r.name;
            EXPECT_EQ(logged.find("removed " + path + ":") != std::string::npos, r.removed) << r.name << "\n" << logged;
        }
        EXPECT_EQ(t.read("outside/kept.txt"), "kept");
        EXPECT_EQ(t.read("dbBackup/v3/parts.cvdb"), copyMade ? t.read("parts.cvdb") : "made before");

        // Once their runs have ended, the next call removes the held ones too.
        heldByThread.clear();
        heldByProcess.clear();
        createCompleteBackupIfNecessary(f);
        for (const char* gone : {"v3.unfinished-12-1", "v3.unfinished-13-2"})
            EXPECT_NE(::access((root() + "/" + gone).c_str(), F_OK), 0) << gone;
    }
}

// Two threads of one process share the lock on the database folder: the second one's sweep met
// the first one's copy in the making and must leave it; the first then finds "v3" made and ends
// without a failure, its own copy removed.
TEST_F(leftoverFixture, ACopyBeingMadeByAnotherThreadIsLeftAlone) {
    const qx::file f = olderFile();
    t.file("stop/x.txt", "x");
    int reached[2], goOn[2];
    ASSERT_EQ(::pipe(reached), 0);
    ASSERT_EQ(::pipe(goOn), 0);
    gReachedSignal = reached[1];
    gGoOn = goOn[0];
    gStopAt = "stop";
    bool firstFailed = true;
    std::thread first([&] {
        try {
            createCompleteBackupIfNecessary(f);
            firstFailed = false;
        } catch (...) {
        }
    });
    char c = 0;
    const bool stopped = ::read(reached[0], &c, 1) == 1;
    const std::vector<std::string> during = entriesOf(root());
    bool secondFailed = false;
    if (stopped) {
        try {
            createCompleteBackupIfNecessary(f);
        } catch (...) {
            secondFailed = true;
        }
    }
    const std::vector<std::string> after = entriesOf(root());
    ASSERT_EQ(::write(goOn[1], "g", 1), 1);
    first.join();
    for (int fd : {reached[0], reached[1], goOn[0], goOn[1]}) ::close(fd);
    gStopAt = nullptr;
    ASSERT_TRUE(stopped);
    ASSERT_EQ(during.size(), 1u);
    std::vector<std::string> expected = {"v3", during[0]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected) << "the copy in the making was removed";
    EXPECT_FALSE(secondFailed);
    EXPECT_FALSE(firstFailed);
    EXPECT_EQ(entriesOf(root()), std::vector<std::string>{"v3"});
    EXPECT_EQ(t.read("dbBackup/v3/stop/x.txt"), "x");
}

} // namespace
