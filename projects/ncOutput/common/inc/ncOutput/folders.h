// Output folders of the NC outputs: only absolute ones, so that an empty or relative setting
// never puts the output into whatever the current folder happens to be.
#pragma once
#include "qx/file.h"

namespace ncout {

// The folder of an absolute path; the empty folder for an empty or relative one.
qx::directory absoluteFolder(const qx::string& path);
// name inside parent; empty when either is empty.
qx::directory subFolder(const qx::directory& parent, const qx::string& name);

// Makes sure the output folder exists; created is set when this call made it. False for the
// empty folder or one that cannot be made.
bool ensureOutputFolder(const qx::directory& folder, bool& created);
// Removes the output folder again when it is a sub-folder this run added and made and it is
// still empty. In mode "model" the folder is the model's own: that one is never touched.
void removeCreatedSubFolder(const qx::directory& folder, bool addedSubFolder, bool created);

} // namespace ncout
