// The one export of a command module: the function that declares the command's options.
#include "command.h"

namespace calvora {
commandRun CALVORA_COMMAND_DEFINE(CLI::App& cmd);
}

extern "C" __attribute__((visibility("default"))) calvora::commandDefine calvoraCommand() {
    return &calvora::CALVORA_COMMAND_DEFINE;
}
