// Root may read and write any file, so a test of what a user may not do runs its work as the
// unprivileged user 65534 in a child process when the test runs as root, else in this process.
#pragma once
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "runProgram.h"
#include "tempFolder.h"

// work's answer (0 to 255), or cannot when the child could not become that user or did not end
// by itself.
inline int asUnprivilegedUser(const std::function<int()>& work, int cannot) {
    if (::geteuid() != 0) return work();
    const pid_t child = ::fork();
    if (child == 0) {
        const uid_t nobody = 65534;
        ::_exit(::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0 &&
                        ::setresuid(nobody, nobody, nobody) == 0
                    ? work()
                    : cannot);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return cannot;
    return WEXITSTATUS(status);
}

// Programs and files of the build as that user can reach them. The checkout may lie where the
// user cannot enter (a clone under /root, mode 0700; anything inside a mktemp -d folder): the
// named files of a build folder, with every library of that folder they load (as ldd lists
// them), are linked into a fresh folder under /tmp that every user may enter, or copied where
// no link can be made. Further files (test data) are copied in by name.
class reachableCopy {
public:
    reachableCopy(const std::string& buildFolder, const std::vector<std::string>& names) {
        namespace fs = std::filesystem;
        mMade = !mFolder.path.empty() && ::chmod(mFolder.path.c_str(), 0755) == 0;
        std::set<std::string> all(names.begin(), names.end());
        for (const std::string& n : names) librariesOf(buildFolder, buildFolder + "/" + n, all);
        for (const std::string& n : all) {
            std::error_code ec;
            fs::create_hard_link(buildFolder + "/" + n, at(n), ec);
            if (ec) fs::copy_file(buildFolder + "/" + n, at(n), ec);
            mMade = mMade && !ec;
        }
    }
    reachableCopy(const reachableCopy&) = delete;
    reachableCopy& operator=(const reachableCopy&) = delete;

    // False when a file could not be linked or copied.
    bool made() const { return mMade; }
    std::string at(const std::string& name) const { return mFolder.at(name); }
    // A copy of file under name, readable by all.
    std::string add(const std::string& file, const std::string& name) {
        std::error_code ec;
        std::filesystem::copy_file(file, at(name), ec);
        mMade = mMade && !ec && ::chmod(at(name).c_str(), 0644) == 0;
        return at(name);
    }

private:
    // The libraries of folder that file loads, at any depth.
    static void librariesOf(const std::string& folder, const std::string& file, std::set<std::string>& into) {
        std::istringstream lines(runProgram({"/usr/bin/ldd", file}).out);
        const std::string inFolder = " => " + folder + "/";
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find(inFolder);
            if (at == std::string::npos) continue;
            const size_t from = at + inFolder.size();
            into.insert(line.substr(from, line.find(' ', from) - from));
        }
    }

    tempFolder mFolder;
    bool mMade = false;
};

// Whether this process may start the programs of copy and have runProgram collect their output
// (in $TMPDIR, else /tmp).
inline bool canRunFrom(const reachableCopy& copy) {
    const char* tmp = std::getenv("TMPDIR");
    return ::access(copy.at("").c_str(), X_OK) == 0 && ::access(tmp && *tmp ? tmp : "/tmp", W_OK | X_OK) == 0;
}
