/*
 * Turns a folder's files into one gzip stream of length-prefixed entries, and such a stream back
 * into files. Packing goes from entriesOf through packEntries to packFolder and reports failure by
 * throwing; unpacking goes from unpackFile to unpackEntries and reports a broken stream in the
 * result's error text. Both sides must agree on the field widths, 2 bytes for a name's length and
 * 8 for a size, which putLe writes and getLe reads.
 */
#include "cam5Container.h"
#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include "qx/binaryBuffer.h"
#include "qx/exception.h"

namespace calvora::cam5 {

namespace fs = std::filesystem;

namespace {

// Shifting out the lowest byte first gives the same stream whatever the host's byte order: 300 in
// 2 bytes becomes 0x2C, 0x01.
void putLe(std::vector<unsigned char>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Starts at the highest byte, so 0x2C, 0x01 gives 1, then 1 * 256 + 44 = 300. The caller must have
// checked that the bytes are there.
uint64_t getLe(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Starts from a fresh result, so an exit code read from an earlier entry is dropped when a later
// entry is broken.
unpackResult failed(std::string why) {
    unpackResult r;
    r.error = std::move(why);
    return r;
}

// The whole text is a decimal number from 0 to 255, blanks and line ends around it allowed;
// the system keeps only the low byte of a larger one, and 256 would end as a success.
bool readExitCode(const std::string& text, int& code) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos) return false;
    const char* end = text.data() + last + 1;
    const auto [p, ec] = std::from_chars(text.data() + first, end, code);
    // Parsing must stop exactly at the last non-blank character, which refuses "12x" and "1 2";
    // "-1" parses and falls to the range check.
    return ec == std::errc() && p == end && code >= 0 && code <= 255;
}

} // namespace

bool isBareName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 3 keeps the NUL in the searched set; a plain literal would end before
    // it.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::vector<unsigned char> packEntries(const std::vector<entry>& entries) {
    std::vector<unsigned char> raw;
    for (const entry& e : entries) {
        putLe(raw, e.name.size(), 2);
        raw.insert(raw.end(), e.name.begin(), e.name.end());
        putLe(raw, e.bytes.size(), 8);
        raw.insert(raw.end(), e.bytes.begin(), e.bytes.end());
    }
    qx::binaryBuffer b;
    b.write(raw.data(), raw.size());
    b.gzCompress();
    return b.bytes();
}

std::vector<entry> entriesOf(const std::string& folder) {
    std::vector<entry> out;
    std::error_code ec;
    for (const auto& d : fs::directory_iterator(folder, ec)) {
        if (!d.is_regular_file()) continue;
        std::ifstream in(d.path(), std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + d.path().string());
        out.push_back({d.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {})});
    }
    // A folder that cannot be opened gives an empty loop, so the error shows only here.
    if (ec) throw std::runtime_error("cannot list " + folder + ": " + ec.message());
    // Directory order is unspecified; sorting gives the entries a fixed order.
    std::sort(out.begin(), out.end(), [](const entry& a, const entry& b) { return a.name < b.name; });
    return out;
}

void packFolder(const std::string& folder, const std::string& out) {
    const std::vector<unsigned char> bytes = packEntries(entriesOf(folder));
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error is seen by the check below.
    o.close();
    if (!o) throw std::runtime_error("cannot write " + out);
}

std::string siblingOf(const std::string& container) {
    const fs::path path(container);
    std::string name = path.filename().string();
    const std::string from = "bicolor-disc", to = "monoblock";
    // The search resumes behind the inserted text. Only the file name is changed, so a folder
    // called "bicolor-disc" keeps its name.
    for (size_t p = name.find(from); p != std::string::npos; p = name.find(from, p + to.size()))
        name.replace(p, from.size(), to);
    return (path.parent_path() / name).string();
}

void packSiblings(const std::string& folder, const std::string& siblingFolder, const std::string& out) {
    const std::string sibling = siblingOf(out);
    // Tested before packing, so a refused name leaves neither container written.
    if (sibling == out) throw std::runtime_error(out + " has no \"bicolor-disc\" in its name: no sibling beside it");
    packFolder(folder, out);
    packFolder(siblingFolder, sibling);
}

unpackResult unpackEntries(const unsigned char* data, size_t size, const std::string& folder) {
    unpackResult r;
    r.ok = true;
    size_t pos = 0;
    // An empty stream is a success with no entries. Entries count from 1 for the messages.
    for (size_t number = 1; pos < size; ++number) {
        const std::string at = "entry " + std::to_string(number) + ": ";
        if (size - pos < 2) return failed(at + "the name length is cut short");
        const size_t nameLength = getLe(data + pos, 2);
        pos += 2;
        if (size - pos < nameLength) return failed(at + "the name is cut short");
        const std::string name(reinterpret_cast<const char*>(data + pos), nameLength);
        pos += nameLength;
        // The name is joined to the folder below, where a slash or ".." could lead out of it.
        if (!isBareName(name)) return failed(at + "\"" + name + "\" is no bare file name");
        if (size - pos < 8) return failed(at + "the size is cut short");
        const uint64_t length = getLe(data + pos, 8);
        pos += 8;
        // Comparing with the bytes left cannot wrap, as pos never exceeds size; pos + length
        // could, for a huge length.
        if (size - pos < length) return failed(at + "the bytes are cut short");
        const std::string bytes(reinterpret_cast<const char*>(data + pos), length);
        pos += length;
        if (name == ".exitcode") {
            if (!readExitCode(bytes, r.exitCode)) return failed(at + ".exitcode holds no exit code from 0 to 255");
            r.hasExitCode = true;
            continue;
        }
        std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
        out << bytes;
        out.close();
        if (!out) return failed(at + "cannot write " + name);
    }
    return r;
}

unpackResult unpackFile(const std::string& container, const std::string& folder) {
    qx::binaryBuffer b;
    try {
        b.readFromFile(qx::file(qx::string::fromUtf8(container)));
        b.gzUncompress();
    } catch (const qx::exception& e) {
        return failed(container + ": " + e.text().toUtf8());
    }
    std::error_code ec;
    // Made only after decompression succeeded. An existing folder is no error, but a missing
    // parent is.
    fs::create_directory(folder, ec);
    if (ec) return failed("cannot make " + folder + ": " + ec.message());
    return unpackEntries(b.data(), b.size(), folder);
}

} // namespace calvora::cam5
