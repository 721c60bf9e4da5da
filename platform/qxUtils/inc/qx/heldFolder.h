// Folders held open from the moment a caller checked them. A file written below a held folder is
// made, written and renamed relative to the folder's descriptor: a link switched or a folder
// renamed after the check cannot turn the write onto another file, and the system sees each name
// as its folder entry, never as a full path that may be longer than it takes.
#pragma once
#include "qx/qxUtilsApi.h"
#include <sys/stat.h>
#include <string>
#include "qx/file.h"

namespace qx {

// Holds fd (a descriptor of a folder, taken over) as the folder named folder, unless a folder of
// that name is held already: the first hold stands. True when fd is the one now held.
QXUTILS_API bool holdFolder(const directory& folder, int fd);

// holdFolder for the folder that target is written in.
QXUTILS_API bool holdFolderOf(const file& target, int fd);

// A descriptor (the caller's own) of the folder held as folder, or as the folder that target is
// written in; -1 when none is.
QXUTILS_API int heldFolderCopy(const directory& folder);
QXUTILS_API int heldFolderCopy(const file& target);

// Where a write of target lands: its folder (a descriptor the caller owns and closes) and its
// last name. Below a held folder, the parts after it are opened from it without following links
// (the command made them, or they were there at the check); elsewhere the folder is opened by
// name, once for the whole write. folder is -1, with errno set, when it cannot be opened.
struct entryAt {
    int folder = -1;
    std::string name;
};
QXUTILS_API entryAt entryOf(const file& target);

// A read of path (a full name as the file layer gives it) that lies below a held folder, or is
// one, is done in its folder as it is held: the parts after the held folder are opened from it
// without following links, so that a link switched after the check cannot turn the read onto
// another file. Elsewhere the name is read as it is. As open(2) (O_CLOEXEC added), stat(2) and
// access(2).
QXUTILS_API int openToRead(const std::string& path, int flags);
QXUTILS_API bool statToRead(const std::string& path, struct stat& st);
QXUTILS_API bool accessToRead(const std::string& path, int mode);

// f opened with flags (O_CLOEXEC added) and mode, as openat takes them, in its folder as entryOf
// finds it: a descriptor the caller closes, or -1 with errno set.
QXUTILS_API int openEntry(const file& f, int flags, unsigned mode = 0);

// An input opened to read as openToRead does (a link in its last part followed, as its name is),
// never waiting on a named pipe: a descriptor the caller closes. Throws fileNotFoundException when
// no regular file is there, readFileException when it cannot be opened, as
// binaryBuffer::readFromFile does.
QXUTILS_API int openInput(const file& source);

// Makes folder and the parts above it that are missing, relative to the held folder it lies
// below: false (errno set) when it could not, or when it lies below none (the caller then makes
// it by name).
QXUTILS_API bool makeBelowHeld(const directory& folder, bool& belowHeld);

} // namespace qx
