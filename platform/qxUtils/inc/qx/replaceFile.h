// Writing a file whole or not at all: the content goes to a new file beside the target, which
// replaces the target only once it is complete. A missing folder, a full disk or a short write
// leaves the target as it was and is reported, never passed over.
#pragma once
#include "qx/qxUtilsApi.h"
#include <signal.h>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include "qx/exception.h"
#include "qx/file.h"

namespace qx {

// Writes size bytes as target. Throws writeFileException naming target.
QXUTILS_API void replaceFile(const file& target, const void* data, size_t size);

class temporaryFile;

// write fills the temporary file it is given (in target's folder as held, made for this call and
// empty) through its descriptor, and throws when it fails; the file then replaces target. A
// writer that takes a name writes temporary.byDescriptor(). Throws writeFileException naming
// target (with the writer's exception as the cause where it was one of this library's).
QXUTILS_API void replaceFile(const file& target, const std::function<void(temporaryFile& temporary)>& write);

// The exception of a failed write of target, with the system's reason (the text of the error
// number) as its cause; error 0, a failure that was not the system's, gives none.
QXUTILS_API writeFileException writeFailure(const file& target, int error);

// A new file beside target for a file that is to replace it, made at once in target's folder as
// the folder is held (see heldFolder.h), open to write and to read back, with mode (as open takes
// it). Its name is unique to this process and call, never one that is there (the file is created
// exclusively and never through a link), and short enough for a folder entry even when target's
// own name is near the limit. Removed unless it took target's name, also when the process is
// ended by a signal that removeTemporariesOnSignals handles.
class QXUTILS_API temporaryFile {
public:
    temporaryFile(const file& target, unsigned mode);
    // The same in the open folder descriptor folder (a copy is taken), which stands for target's
    // folder: for a caller that does more in that folder and must not look it up twice.
    temporaryFile(int folder, const file& target, unsigned mode);
    ~temporaryFile();
    temporaryFile(const temporaryFile&) = delete;
    temporaryFile& operator=(const temporaryFile&) = delete;

    // The descriptor it was made with, -1 when it could not be made or is closed.
    int fd() const { return mFd; }
    // The system's error number of the last step that failed (0: none, or not the system's).
    int error() const { return mError; }
    bool made() const { return !mName.empty() && !mDone; }
    // Its full name (beside target), for the messages.
    file asFile() const;
    // The system's name of its descriptor (/proc/self/fd/N), for a writer that takes a name and
    // opens it to write (or to read back): what it opens is this very file, not a name looked up
    // again. A writer that makes a file of its own beside the name cannot work there.
    file byDescriptor() const;
    bool exists() const;
    // False when the close reports a write that failed.
    bool close();
    // Gives the file the access mode, owner and group of target, as replaceTarget does, for a
    // caller that moves target away before the rename.
    void takeAccessOfTarget();
    // Gives the complete file target's name in one rename within the folder, with target's
    // access mode and, as far as this process may give them, its owner and group: a private file
    // must not come back readable by all, nor a user's file as root's. False, with the file
    // removed, when that fails or when target is there and is no regular file (nor a link to
    // one): a device, a named pipe or a socket would lose its name to the written file.
    bool replaceTarget();
    // Gives the complete file target's name only when no entry holds it; false otherwise. The
    // file is removed either way.
    bool linkAsTarget();
    void remove();

private:
    void make(unsigned mode);

    file mTarget;
    std::string mName, mTargetName;  // last parts, in mFolder
    int mFolder = -1, mFd = -1, mError = 0, mSlot = -1;
    bool mDone = false;
};

// From now on, SIGTERM, SIGHUP and SIGINT, where they would end the process by default, first
// remove every temporaryFile not yet finished and every folder a removedOnSignals holds, then end
// it as the signal does. For a program's
// main, before any write.
QXUTILS_API void removeTemporariesOnSignals();

// While it lives, the signals that removeTemporariesOnSignals handles wait in this thread: a
// file or folder made and then kept for them in its life is never left by one in between.
class QXUTILS_API endingSignalsHeld {
public:
    endingSignalsHeld();
    ~endingSignalsHeld();
    endingSignalsHeld(const endingSignalsHeld&) = delete;
    endingSignalsHeld& operator=(const endingSignalsHeld&) = delete;

private:
    sigset_t mBefore;
};

// While it lives, the private folder folder (one this process made) goes with all it holds on
// the signals that removeTemporariesOnSignals handles. The folder above is held open meanwhile.
class QXUTILS_API removedOnSignals {
public:
    explicit removedOnSignals(const directory& folder);
    // The same for the entry name (one part) of the open folder descriptor folder.
    removedOnSignals(int folder, const std::string& name);
    ~removedOnSignals();
    removedOnSignals(const removedOnSignals&) = delete;
    removedOnSignals& operator=(const removedOnSignals&) = delete;

private:
    int mFolder = -1, mSlot = -1;
};

} // namespace qx
