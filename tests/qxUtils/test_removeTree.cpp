// Folder trees removed and copied while someone swaps a sub-folder for a link: the removal takes
// the link alone, never what it leads to, and the copy writes nothing through it; a very deep
// tree and a wide one go whole.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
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

// 10,000 levels, removed on a small stack: neither the stack nor the open descriptors may grow
// with the depth.
TEST(Directory, RecursiveRemoveTakesAVeryDeepTree) {
    tempFolder t;
    const std::string top = t.at("deep");
    ASSERT_EQ(::mkdir(top.c_str(), 0777), 0);
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < 10000 && fd >= 0; ++level) {
        const int made = ::mkdirat(fd, "d", 0777);
        const int next = made == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY) : -1;
        if (level % 100 == 0) ::close(::openat(fd, "f", O_CREAT | O_WRONLY, 0666));
        ::close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0) << "the tree could not be made";
    ::close(fd);
    EXPECT_TRUE(onASmallStack([](const std::string& folder) { return qx::directory(u16(folder)).remove(true); }, top));
    EXPECT_FALSE(there(top));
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

} // namespace
