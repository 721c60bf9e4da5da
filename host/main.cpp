// calvora: the command-line host. The first word picks the sub-command.
#include <cstdio>
#include <cstring>
#include "scriptRunner.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "script") == 0) return calvora::runScriptCommand(argc - 2, argv + 2);
    std::fprintf(stderr, "%s", calvora::scriptUsage());
    return calvora::exitUsage;
}
