// Folder trees removed and copied while someone swaps a sub-folder for a link: the removal takes
// the link alone, never what it leads to, and the copy neither writes nor reads through it; a
// very deep tree and a wide one go whole, and a copy takes files and links to files alone.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include "qx/file.h"
#include "tempFolder.h"

namespace {

// Set by a test: the first open of an entry named like the last part of gSwapped first moves that
// folder aside and puts a link to gLinkedTo in its place, as someone who may write there could.
std::atomic<const char*> gSwapped{nullptr};
const char* gLinkedTo = nullptr;

void swapForLink(const char* path) {
    const char* swapped = gSwapped.load();
    if (!swapped || !path) return;
    const char* last = std::strrchr(swapped, '/');
    const char* mine = std::strrchr(path, '/');
    if (std::strcmp(mine ? mine + 1 : path, last + 1) != 0 || gSwapped.exchange(nullptr) != swapped) return;
    const std::string aside = std::string(swapped) + ".aside";
    if (::rename(swapped, aside.c_str()) != 0 || ::symlink(gLinkedTo, swapped) != 0) ::_exit(97);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int openat(int at, const char* path, int flags, ...) {
    static const auto real = [] {
        void* address = dlsym(RTLD_NEXT, "openat");
        int (*f)(int, const char*, int, ...);
        std::memcpy(&f, &address, sizeof f);
        return f;
    }();
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
    va_end(args);
    swapForLink(path);
    return real(at, path, flags, mode);
}

namespace {

bool there(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(Directory, RecursiveRemoveTakesAFolderSwappedForALinkAsTheLink) {
    const struct {
        const char* folders;  // made below the removed folder; the last is swapped
    } rows[] = {{"victim"}, {"a/b/c/victim"}};
    for (const auto& r : rows) {
        tempFolder t;
        const std::string removed = t.at("removed"), victim = removed + "/" + r.folders;
        std::filesystem::create_directories(victim + "/inner");
        std::ofstream(victim + "/inner/own.txt") << "x";
        t.write("elsewhere/keep.txt", "kept");
        t.write("elsewhere/sub/keep.txt", "kept");
        const std::string elsewhere = t.at("elsewhere");
        gLinkedTo = elsewhere.c_str();
        gSwapped = victim.c_str();
        qx::directory(u16(removed)).remove(true);
        gSwapped = nullptr;
        EXPECT_EQ(t.read("elsewhere/keep.txt"), "kept") << r.folders;
        EXPECT_EQ(t.read("elsewhere/sub/keep.txt"), "kept") << r.folders;
        EXPECT_FALSE(there(victim)) << r.folders << ": the link goes";
    }
}

TEST(Directory, ACopyNeverWritesThroughAFolderSwappedForALink) {
    tempFolder t;
    t.write("from/sub/a.txt", "a");
    t.write("elsewhere/keep.txt", "kept");
    const std::string target = t.at("to"), swapped = target + "/sub", elsewhere = t.at("elsewhere");
    ASSERT_EQ(::mkdir(target.c_str(), 0777), 0);
    gLinkedTo = elsewhere.c_str();
    gSwapped = swapped.c_str();
    try {
        qx::copyFolderContent(qx::directory(u16(t.at("from"))), qx::directory(u16(target)), nullptr);
    } catch (const qx::writeFileException&) {
    }
    gSwapped = nullptr;
    EXPECT_FALSE(there(elsewhere + "/a.txt"));
}

// A folder of the source swapped for a link while the copy opens it is copied empty: what the
// link leads to is never read into the copy.
TEST(Directory, ACopyNeverReadsThroughASourceFolderSwappedForALink) {
    for (const char* swapped : {"sub", "a/b/sub"}) {
        tempFolder t;
        t.write("from/" + std::string(swapped) + "/own.txt", "own");
        t.write("elsewhere/secret.txt", "secret");
        const std::string victim = t.at("from/") + swapped, elsewhere = t.at("elsewhere");
        gLinkedTo = elsewhere.c_str();
        gSwapped = victim.c_str();
        try {
            qx::copyFolderContent(qx::directory(u16(t.at("from"))), qx::directory(u16(t.at("to"))), nullptr);
        } catch (const qx::exception&) {
        }
        gSwapped = nullptr;
        ASSERT_TRUE(std::filesystem::is_symlink(victim)) << swapped << ": the folder was swapped";
        EXPECT_FALSE(there(t.at("to/") + swapped + "/secret.txt")) << swapped;
    }
}

// Runs f on a thread of a small stack (256 KiB): what fits there does not grow with the depth.
bool onASmallStack(bool (*f)(const std::string&), const std::string& arg) {
    struct call {
        bool (*f)(const std::string&);
        const std::string* arg;
        bool result = false;
    } c{f, &arg};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attr, [](void* p) -> void* {
        auto* run = static_cast<call*>(p);
        run->result = run->f(*run->arg);
        return nullptr;
    }, &c) == 0;
    pthread_attr_destroy(&attr);
    if (started) pthread_join(thread, nullptr);
    return started && c.result;
}

// Makes a chain of `levels` folders "d" below top, with a file "f" every hundredth level.
bool makeDeep(const std::string& top, int levels) {
    if (::mkdir(top.c_str(), 0777) != 0) return false;
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < levels && fd >= 0; ++level) {
        const int made = ::mkdirat(fd, "d", 0777);
        const int next = made == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY) : -1;
        if (level % 100 == 0) ::close(::openat(fd, "f", O_CREAT | O_WRONLY, 0666));
        ::close(fd);
        fd = next;
    }
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The levels of "d" below top and the files "f" among them.
std::pair<int, int> depthAndFiles(const std::string& top) {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    std::pair<int, int> found{0, 0};
    while (fd >= 0) {
        if (::faccessat(fd, "f", F_OK, 0) == 0) ++found.second;
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        ::close(fd);
        fd = next;
        if (fd >= 0) ++found.first;
    }
    return found;
}

// 10,000 levels, removed on a small stack: neither the stack nor the open descriptors may grow
// with the depth.
TEST(Directory, RecursiveRemoveTakesAVeryDeepTree) {
    tempFolder t;
    const std::string top = t.at("deep");
    ASSERT_TRUE(makeDeep(top, 10000)) << "the tree could not be made";
    EXPECT_TRUE(onASmallStack([](const std::string& folder) { return qx::directory(u16(folder)).remove(true); }, top));
    EXPECT_FALSE(there(top));
}

// 10,000 levels copied on a small stack, whole: neither the stack nor the open descriptors may
// grow with the depth on either side.
TEST(Directory, ACopyTakesAVeryDeepTree) {
    tempFolder t;
    ASSERT_TRUE(makeDeep(t.at("deep"), 10000)) << "the tree could not be made";
    const bool copied = onASmallStack([](const std::string& folder) {
        try {
            qx::copyFolderContent(qx::directory(u16(folder)), qx::directory(u16(folder + ".copy")), nullptr);
            return true;
        } catch (const qx::exception&) {
            return false;
        }
    }, t.at("deep"));
    EXPECT_TRUE(copied);
    EXPECT_EQ(depthAndFiles(t.at("deep.copy")), std::make_pair(10000, 100));
}

// Makes depth levels below folder, each of files long-named files and 4 folders: many listings'
// worth of entries, with folders among them.
void makeWide(const std::string& folder, int depth, int files) {
    for (int i = 0; i < files; ++i)
        ::close(::open((folder + "/" + std::string(60, 'f') + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0666));
    for (int i = 0; depth > 0 && i < 4; ++i) {
        const std::string below = folder + "/" + std::string(60, 'd') + std::to_string(i);
        ::mkdir(below.c_str(), 0777);
        makeWide(below, depth - 1, files);
    }
}

// A tree whose folders list in many pieces goes whole, on the test's disk and in memory (where
// a listing may count its place by entries, which the removal moves).
TEST(Directory, RecursiveRemoveTakesAWideTree) {
    tempFolder t;
    for (const std::string& root : {t.path, std::string("/dev/shm")}) {
        std::string top = root + "/wideXXXXXX";
        if (!::mkdtemp(top.data())) {
            std::cout << "no folder in " << root << ", not tried there\n";
            continue;
        }
        makeWide(top, 2, 300);
        EXPECT_TRUE(qx::directory(u16(top)).remove(true)) << root;
        EXPECT_FALSE(there(top)) << root;
    }
}

// Every file of a tree whose folders list in many pieces is copied, on the test's disk and in
// memory.
TEST(Directory, ACopyTakesAWideTree) {
    tempFolder t;
    for (const std::string& root : {t.path, std::string("/dev/shm")}) {
        tempFolder other;
        std::string top = root + "/wideXXXXXX";
        if (!::mkdtemp(top.data())) {
            std::cout << "no folder in " << root << ", not tried there\n";
            continue;
        }
        makeWide(top, 2, 300);
        qx::copyFolderContent(qx::directory(u16(top)), qx::directory(u16(other.at("copy"))), nullptr);
        size_t files = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(top)) {
            const std::string below = std::filesystem::relative(e.path(), top);
            EXPECT_TRUE(there(other.at("copy/") + below)) << below;
            files += e.is_regular_file();
        }
        EXPECT_EQ(files, 21u * 300u) << root;
        qx::directory(u16(top)).remove(true);
    }
}

// What a copy takes: files, and files that links lead to (as files); never a link to a folder, a
// link that leads nowhere, a named pipe (nothing waits for a writer) or a socket.
TEST(Directory, ACopyTakesFilesAndLinksToFilesAlone) {
    tempFolder t;
    t.write("from/file.txt", "file");
    t.write("outside/target.txt", "linked");
    ASSERT_EQ(::symlink(t.at("outside/target.txt").c_str(), t.at("from/toFile").c_str()), 0);
    ASSERT_EQ(::symlink(t.at("outside").c_str(), t.at("from/toFolder").c_str()), 0);
    ASSERT_EQ(::symlink(t.at("nowhere").c_str(), t.at("from/dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo(t.at("from/pipe").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketName = t.at("from/socket");
    ASSERT_LT(socketName.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketName.c_str(), socketName.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    qx::copyFolderContent(qx::directory(u16(t.at("from"))), qx::directory(u16(t.at("to"))), nullptr);
    ::close(sock);
    const struct {
        const char* name;
        const char* copied;  // nullptr: left out
    } rows[] = {{"file.txt", "file"}, {"toFile", "linked"}, {"toFolder", nullptr},
                {"dangling", nullptr}, {"pipe", nullptr}, {"socket", nullptr}};
    for (const auto& r : rows) {
        const std::string copy = t.at("to/") + r.name;
        if (!r.copied) {
            EXPECT_FALSE(there(copy)) << r.name;
            continue;
        }
        EXPECT_FALSE(std::filesystem::is_symlink(copy)) << r.name;
        EXPECT_EQ(t.read(std::string("to/") + r.name), r.copied) << r.name;
    }
}

} // namespace
