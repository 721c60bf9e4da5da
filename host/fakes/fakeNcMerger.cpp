// The NC merger. Reads "ncmerger.cfg" in its working folder, whose lines name the NC files to
// merge and, on line 6, the merged file; writes the merged file from every listed file that
// exists. A listed file that is missing, or $CALVORA_FAKE_MERGER_EXIT, makes it write
// "error.log" and exit non-zero.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "fakeLog.h"

int main(int argc, char** argv) {
    if (!calvora::logFakeCall(argc, argv)) return 70;
    auto fail = [](const std::string& why, int code) {
        std::ofstream("error.log") << why << "\n";
        return code;
    };
    if (const char* forced = std::getenv("CALVORA_FAKE_MERGER_EXIT")) return fail("forced failure", std::atoi(forced));
    std::ifstream cfg("ncmerger.cfg");
    if (!cfg) return fail("ncmerger.cfg not found", 2);
    std::vector<std::string> lines;
    for (std::string l; std::getline(cfg, l);) lines.push_back(l);
    if (lines.size() < 6) return fail("ncmerger.cfg has fewer than 6 lines", 3);
    std::ostringstream merged;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == 5 || lines[i].empty() || lines[i].find('/') == std::string::npos) continue;
        std::ifstream in(lines[i], std::ios::binary);
        if (!in) return fail("missing file " + lines[i], 4);
        merged << in.rdbuf();
    }
    std::ofstream out(lines[5], std::ios::binary);
    out << merged.str();
    return out ? 0 : fail("cannot write " + lines[5], 5);
}
