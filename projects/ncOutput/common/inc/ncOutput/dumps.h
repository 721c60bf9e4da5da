// The calculation's dump files (screen, document) copied beside its NC files.
#pragma once
#include <vector>
#include "qx/config.h"
#include "qx/file.h"
#include "qx/messageTarget.h"

namespace ncout {

// The file that the configuration key names and the place of its copy in folder: the output
// name without its NC index, with the dump's own extension. Both empty when the key names no
// existing file.
struct dumpCopy {
    qx::file source, target;
};
dumpCopy dumpOf(const qx::configSet& config, const char16_t* key, const qx::directory& folder,
                const qx::string& outputName);

// Copies the file that the configuration key names (when it exists) into folder as the output
// name without its NC index, with the dump's own extension.
void copyDump(const qx::configSet& config, const char16_t* key, const qx::directory& folder,
              const qx::string& outputName);

// The copy of the dump that the key names, unless one of beside (what the run already wrote
// beside its NC files) has its name; a copy left out or failing is reported. A made copy joins
// beside.
void copyDumpBeside(const qx::configSet& config, const char16_t* key, const qx::directory& folder,
                    const qx::string& outputName, std::vector<qx::file>& beside, qx::iMessageTarget* target);

} // namespace ncout
