// A custom post-processor: writes the NC file named by its last argument (one line per
// argument) and exits with $CALVORA_FAKE_CUSTOMPP_EXIT (default 0).
#include <cstdlib>
#include <fstream>
#include "fakeLog.h"

int main(int argc, char** argv) {
    if (!calvora::logFakeCall(argc, argv)) return 70;
    if (argc >= 2) {
        std::ofstream nc(argv[argc - 1], std::ios::binary);
        for (int i = 1; i < argc; ++i) nc << "; " << argv[i] << "\n";
        // A full disk shows only when the buffer goes out.
        if (!nc.flush()) return 5;
    }
    const char* code = std::getenv("CALVORA_FAKE_CUSTOMPP_EXIT");
    return code ? std::atoi(code) : 0;
}
