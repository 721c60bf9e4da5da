// A fresh folder under /tmp for one test, removed with everything in it afterwards; and a test
// fixture that owns one and puts the current folder back after each test.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "qx/file.h"
#include "utf.h"

// The bytes of a file; empty when it cannot be read.
inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct tempFolder {
    std::string path;
    tempFolder() {
        std::string t = "/tmp/calvoraXXXXXX";
        path = ::mkdtemp(t.data()) ? t : std::string();
    }
    ~tempFolder() {
        if (!path.empty()) qx::directory(u16(path)).remove(true);
    }
    tempFolder(const tempFolder&) = delete;
    tempFolder& operator=(const tempFolder&) = delete;

    qx::string q() const { return u16(path); }
    std::string at(const std::string& name) const { return path + "/" + name; }
    qx::file file(const std::string& name) const { return qx::file(u16(at(name))); }
    qx::file file(const std::string& name, const std::string& content) const {
        write(name, content);
        return file(name);
    }
    std::string read(const std::string& name) const { return fileBytes(at(name)); }

    // Writes the bytes, making sub-folders as needed, with a fixed modification time (code
    // caches compare file times); returns the full name.
    std::string write(const std::string& name, const std::string& bytes, long seconds = 1000000000) const {
        const std::string full = at(name);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << bytes;
        setTime(full, seconds);
        return full;
    }
    static void setTime(const std::string& file, long seconds) {
        timespec t[2] = {{seconds, 0}, {seconds, 0}};
        ::utimensat(AT_FDCWD, file.c_str(), t, 0);
    }
};

// A test fixture with its own folder `dir` (the same as temp.path); tests may change the
// current folder, it is put back afterwards.
class tempFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    void TearDown() override { mSaved.makeCurrent(); }

    tempFolder temp;
    std::string dir = temp.path;

private:
    qx::directory mSaved = qx::directory::current();
};
