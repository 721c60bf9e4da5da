// One record per call: "cwd TEXT", one "arg TEXT" per word, "end". Backslash and line feed in a
// text are written as \\ and \n so that each record stays line-based.
#include "fakeLog.h"
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace calvora {

namespace {

void putText(std::string& out, const char* key, const std::string& text) {
    out += key;
    out += ' ';
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    out += '\n';
}

std::string takeText(const std::string& line, size_t from) {
    std::string text;
    for (size_t i = from; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
            text += line[i] == 'n' ? '\n' : line[i];
        } else {
            text += line[i];
        }
    }
    return text;
}

} // namespace

bool logFakeCall(int argc, const char* const* argv) {
    const char* path = std::getenv("CALVORA_FAKE_LOG");
    if (!path || !*path) return true;
    char cwd[PATH_MAX];
    std::string record;
    putText(record, "cwd", getcwd(cwd, sizeof cwd) ? cwd : "");
    for (int i = 0; i < argc; ++i) putText(record, "arg", argv[i]);
    record += "end\n";

    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // Fakes started side by side must not interleave their records.
    flock(fd, LOCK_EX);
    bool ok = true;
    for (size_t done = 0; done < record.size();) {
        const ssize_t n = write(fd, record.data() + done, record.size() - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    flock(fd, LOCK_UN);
    return close(fd) == 0 && ok;
}

std::vector<fakeCall> readFakeLog(const std::string& path) {
    std::vector<fakeCall> calls;
    std::ifstream in(path, std::ios::binary);
    fakeCall current;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("cwd ", 0) == 0) current.cwd = takeText(line, 4);
        else if (line.rfind("arg ", 0) == 0) current.argv.push_back(takeText(line, 4));
        else if (line == "end") calls.push_back(std::exchange(current, {}));
    }
    return calls;
}

} // namespace calvora
