// Copying one file whose source is open already, and the failure to list a folder, shared by
// the file and folder-tree copies.
#pragma once
#include <sys/stat.h>
#include <string>
#include "qx/string.h"

namespace qx::detail {

// The open file in (inSt its fstat) copied over toName inside toFolder, with its bytes and mode;
// never onto itself under another name, nor into anything but a regular file. False with errno
// when it failed; what was written then goes.
bool copyOpenedOver(int in, const struct stat& inSt, int toFolder, const std::string& toName);

// Throws readDirException for folder, with the system's reason error as its cause.
[[noreturn]] void failListing(const qx::string& folder, int error);

} // namespace qx::detail
