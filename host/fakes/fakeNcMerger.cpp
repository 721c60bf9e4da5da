// The NC merger. "fakeNcMerger [CONFIG]" reads the merger configuration (default "ncmerger.cfg"
// in its working folder): line 1 the machine, lines 2-5 numbers, line 6 the merged NC file,
// then NC files, where "A", "MERGE_WITH", "B" joins A and B around a "; MERGE_WITH" line and
// every other file is appended. A listed file that is missing makes it write "error.log" into
// its working folder and exit 4.
// Knobs: $CALVORA_FAKE_MERGER_EXIT forces that exit code, with $CALVORA_FAKE_MERGER_ERRORS
// (written as it is) or "forced failure" in "error.log"; $CALVORA_FAKE_MERGER_NO_RESULT=1 ends
// with 0 without writing the merged file; $CALVORA_FAKE_MERGER_PARTIAL=1 writes half of it and
// fails as on a full disk (exit 5).
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "fakeLog.h"

namespace {

int fail(const std::string& why, int code) {
    std::ofstream("error.log", std::ios::binary) << why;
    return code;
}

// Read as text, not streamed: a stream that takes in an empty file fails, and then takes in
// nothing more, so every file after an empty one was left out of the merged file.
bool append(std::string& merged, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    merged.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (!calvora::logFakeCall(argc, argv)) return 70;
    if (const char* forced = std::getenv("CALVORA_FAKE_MERGER_EXIT")) {
        const char* errors = std::getenv("CALVORA_FAKE_MERGER_ERRORS");
        return fail(errors ? errors : "forced failure\n", std::atoi(forced));
    }
    std::ifstream cfg(argc > 1 ? argv[1] : "ncmerger.cfg", std::ios::binary);
    if (!cfg) return fail("configuration not found\n", 2);
    std::vector<std::string> lines;
    for (std::string l; std::getline(cfg, l);) lines.push_back(l);
    if (lines.size() < 6) return fail("configuration has fewer than 6 lines\n", 3);
    std::string merged;
    for (size_t i = 6; i < lines.size(); ++i) {
        if (lines[i] == "MERGE_WITH") {
            merged += "; MERGE_WITH\n";
            continue;
        }
        if (!append(merged, lines[i])) return fail("missing file " + lines[i] + "\n", 4);
    }
    if (const char* skip = std::getenv("CALVORA_FAKE_MERGER_NO_RESULT"); skip && std::string(skip) == "1") return 0;
    std::ofstream out(lines[5], std::ios::binary);
    if (const char* partial = std::getenv("CALVORA_FAKE_MERGER_PARTIAL"); partial && std::string(partial) == "1") {
        out << merged.substr(0, merged.size() / 2);
        return fail("cannot write " + lines[5] + "\n", 5);
    }
    // Flushed before the test: a small file sits in the stream's buffer, and a full disk only
    // shows when it goes out.
    out << merged << std::flush;
    return out ? 0 : fail("cannot write " + lines[5] + "\n", 5);
}
