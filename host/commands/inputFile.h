// Input files of every command: a name that exists must be a regular file. A named pipe, a
// device, a socket or a folder is refused before anything opens it (opening a pipe that has no
// writer waits for ever). A missing file is left to the command, which reports it its own way.
#pragma once
#include <sys/stat.h>
#include <CLI/CLI.hpp>
#include <string>

namespace calvora {

inline CLI::Validator inputFile() {
    return CLI::Validator(
        [](std::string& path) -> std::string {
            struct stat st;
            if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return path + ": not a regular file";
            return {};
        },
        "");
}

} // namespace calvora
