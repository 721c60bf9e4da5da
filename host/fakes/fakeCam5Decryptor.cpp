// The CAM5 decryptor. With one argument, a job container, it unpacks it into the folder named
// like the container without its extension and exits 0; a damaged container exits 2 (what was
// written stays); an ".exitcode" entry gives the exit code. --pack FOLDER OUT makes a container
// of FOLDER's files; with a further SIBLING_FOLDER it also packs that one beside OUT as OUT's
// sibling (the name with "bicolor-disc" turned into "monoblock"). Any other use exits 64.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include "cam5Container.h"
#include "fakeLog.h"

namespace {

// The container's full name without the extension of its last part.
std::string withoutExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return dot == std::string::npos || dot <= nameStart ? path : path.substr(0, dot);
}

} // namespace

int main(int argc, char** argv) {
    if (!calvora::logFakeCall(argc, argv)) return 70;
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--pack") == 0) {
        try {
            if (argc == 5) calvora::cam5::packSiblings(argv[2], argv[4], argv[3]);
            else calvora::cam5::packFolder(argv[2], argv[3]);
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CONTAINER | --pack FOLDER OUT [SIBLING_FOLDER]\n", argv[0]);
        return 64;
    }
    const std::string container = argv[1];
    const std::string folder = withoutExtension(container);
    if (folder == container) {
        std::fprintf(stderr, "%s: no extension, no folder to unpack into\n", container.c_str());
        return 2;
    }
    const calvora::cam5::unpackResult r = calvora::cam5::unpackFile(container, folder);
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", r.error.c_str());
        return 2;
    }
    return r.hasExitCode ? r.exitCode : 0;
}
