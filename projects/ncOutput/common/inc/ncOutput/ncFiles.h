// Whether a calculation's NC output already exists in the output folder.
#pragma once
#include <vector>
#include "qx/file.h"

namespace ncout {

// Files in folder whose names begin with outputName (any text where its NC index token stands)
// and end in "." + ncExtension. Without an extension, any such file but the plug-ins' own side files
// (calculation XML, information file). withNcIndex false: the name is taken as it is.
bool ncFilesExist(const qx::directory& folder, const qx::string& outputName, const qx::string& ncExtension,
                  bool withNcIndex = true);

// A file in folder named one of jobNames, "." and any extension but the side files' ones: the NC
// file of a viewer job whose machine's post-processor has an extension of its own.
bool jobNcFilesExist(const qx::directory& folder, const std::vector<qx::string>& jobNames);

} // namespace ncout
