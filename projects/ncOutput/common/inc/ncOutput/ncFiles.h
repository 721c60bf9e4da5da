// Whether a calculation's NC output already exists in the output folder.
#pragma once
#include "qx/file.h"

namespace ncout {

// Files in folder whose names begin with outputName (its NC index token left out) and end in
// "." + ncExtension. Without an extension, any such file but the plug-ins' own side files
// (calculation XML, information file).
bool ncFilesExist(const qx::directory& folder, const qx::string& outputName, const qx::string& ncExtension);

} // namespace ncout
