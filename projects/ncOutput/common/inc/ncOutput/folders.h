// Output folders of the NC outputs: only absolute ones, so that an empty or relative setting
// never puts the output into whatever the current folder happens to be.
#pragma once
#include "qx/file.h"

namespace ncout {

// The folder of an absolute path; the empty folder for an empty or relative one.
qx::directory absoluteFolder(const qx::string& path);
// name inside parent; empty when either is empty.
qx::directory subFolder(const qx::directory& parent, const qx::string& name);

} // namespace ncout
