// The calculation's dump files (screen, document) copied beside its NC files.
#pragma once
#include "qx/config.h"
#include "qx/file.h"

namespace ncout {

// Copies the file that the configuration key names (when it exists) into folder as the output
// name without its NC index, with the dump's own extension.
void copyDump(const qx::configSet& config, const char16_t* key, const qx::directory& folder,
              const qx::string& outputName);

} // namespace ncout
