// The job container of the fake CAM5 decryptor: a gzip stream of entries
//   u16 name length, UTF-8 bare name, u64 size, the bytes   (little-endian)
// A bare name has no folder part: no "/" or "\", no NUL, not empty, not "." or "..".
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace calvora::cam5 {

struct entry {
    std::string name;
    std::string bytes;
};

bool isBareName(std::string_view name);

// The gzip stream of the entries (names are not checked: tests build broken containers too).
std::vector<unsigned char> packEntries(const std::vector<entry>& entries);
// The regular files of folder, by name. Throws std::runtime_error when it cannot be read.
std::vector<entry> entriesOf(const std::string& folder);
// Writes the container of folder's files to out. Throws std::runtime_error.
void packFolder(const std::string& folder, const std::string& out);
// A two-colour disc job's sibling container: the file name with "bicolor-disc" turned into
// "monoblock" (every occurrence), in the same folder.
std::string siblingOf(const std::string& container);
// Packs folder to out and siblingFolder to out's sibling beside it. Throws std::runtime_error,
// also when out's name has no "bicolor-disc" (it would be its own sibling).
void packSiblings(const std::string& folder, const std::string& siblingFolder, const std::string& out);

struct unpackResult {
    bool ok = false;
    std::string error;      // why not, when !ok
    bool hasExitCode = false;
    int exitCode = 0;       // the number of an ".exitcode" entry
};

// Writes each entry of the uncompressed entry stream into the existing folder as it comes; a
// broken stream stops there, what was written stays. ".exitcode" is read, not written.
unpackResult unpackEntries(const unsigned char* data, size_t size, const std::string& folder);
// The container file: gunzip, then unpackEntries into folder (made when missing).
unpackResult unpackFile(const std::string& container, const std::string& folder);

} // namespace calvora::cam5
