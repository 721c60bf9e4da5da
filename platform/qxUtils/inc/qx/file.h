// Names, files and folders. Names accept "\" and "/" and are kept with "/".
// Every operating-system call takes the name as UTF-8; a name listed from the system that is no
// UTF-8 on disk keeps each odd byte as a lone surrogate (U+DC00 + byte) and goes back as that byte.
#pragma once
#include "qx/qxUtilsApi.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "qx/exception.h"
#include "qx/string.h"

namespace qx {

// Parts selected by fsEntryName::name.
enum : int {
    FN_NOEXT = 2,   // without the extension
    FN_PATH = 8,    // with the folders
    FN_ROOT = 16,   // with the root ("/")
};

// Attribute flags of the listings: hidden entries (names starting with ".") are listed only with
// DI_HIDDEN; DI_SYSTEM has no meaning on this platform and is accepted for the callers' sake.
enum : int { DI_HIDDEN = 2, DI_SYSTEM = 4 };

class QXUTILS_API fsEntryName {
public:
    fsEntryName() = default;
    explicit fsEntryName(const qx::string& name, bool keepRelative = false) { setName(name, keepRelative); }

    // Takes "\" or "/" as separators, folds "." and ".." and doubled separators. Unless
    // keepRelative, a relative name is completed against the current folder.
    void setName(const qx::string& name, bool keepRelative = false);

    // A name as this system takes it (a command line, the environment), completed: its bytes as
    // nameFromSystem keeps them ("\" no separator), and ".." where the system takes it, through
    // a link before it, wherever the folder in front of the last ".." is there. Folded as text,
    // "link/.." is the link's own folder, where the system goes up from the linked one.
    static fsEntryName fromSystem(std::string_view name);
    // The system's error for a name that fromSystem would fold as text where the system does not
    // follow it, or 0: one longer than the system takes, or a ".." after a folder that is not
    // there ("gone/../y" is nothing, not "y"). A name simply not there yet is no fault.
    static int unfollowed(std::string_view name);

    const qx::string& string() const { return mName; }
    bool empty() const { return mName.empty(); }
    bool isAbsolute() const { return !mName.empty() && mName[0] == u'/'; }

    // Flags 0: the last part with its extension; FN_NOEXT drops the extension; FN_PATH|FN_ROOT
    // put the folders in front (26 = the full name without the extension).
    qx::string name(int flags = 0) const;
    // The containing folder, without a closing separator ("/" for an entry in the root).
    qx::string path(int flags = 0) const;
    // After the last "." of the last part, without the dot; empty when there is none
    // (a leading dot as in ".profile" starts no extension).
    qx::string extension(int flags = 0) const;

    // Every character that a file name may not hold on any of the product's systems
    // (control characters and <>:"/\|?*) becomes replacement.
    static qx::string replaceInvalidChars(const qx::string& name, char16_t replacement);

    friend bool operator==(const fsEntryName& a, const fsEntryName& b) { return a.mName == b.mName; }

private:
    qx::string mName;
};

class timestamp;

class QXUTILS_API fsEntry {
public:
    const fsEntryName& name() const { return mName; }
    const qx::string& fullName() const { return mName.string(); }
    // The name's bytes for the system calls.
    std::string utf8() const;
    bool empty() const { return mName.empty(); }
    // Anything of that name exists.
    bool exists() const;
    // The name itself is a symbolic link (whether or not its target exists).
    bool isLink() const;
    // This entry's name as seen from the folder base ("../" steps where needed); the full
    // name when the two share no root.
    qx::string relativeNameTo(const fsEntryName& base) const;

protected:
    fsEntry() = default;
    fsEntry(const fsEntryName& name) : mName(name) {}
    // folder and name joined; an empty folder leaves name alone.
    fsEntry(const qx::string& folder, const qx::string& name, bool keepRelative);
    fsEntryName mName;
};

class directory;

class QXUTILS_API file : public fsEntry {
public:
    file() = default;
    explicit file(const fsEntryName& name) : fsEntry(name) {}
    // Relative names are completed; wrap the name in an fsEntryName to keep one relative.
    explicit file(const qx::string& name) : fsEntry(fsEntryName(name)) {}
    file(const qx::string& folder, const qx::string& name, bool keepRelative = false)
        : fsEntry(folder, name, keepRelative) {}
    file(const directory& folder, const qx::string& name);

    // A regular file (or a link to one) exists.
    bool exists() const;
    bool isReadable() const;
    bool isWriteable() const;
    bool remove() const;
    // Replaces an existing target only when overwrite is set. Copies the bytes, and the mode to
    // a target it makes (a replaced target keeps its own).
    bool copy(const file& target, bool overwrite) const;
    // Moves the file; on success this object takes the new name.
    bool rename(const file& target);
    bool rename(const qx::string& newName) { return rename(file(newName)); }
    // Makes an empty file (an existing one is emptied).
    bool create() const;
    // Milliseconds since 1970-01-01 UTC; 0 when the file cannot be looked at.
    int64_t lastModificationTime() const;
    bool setLastModificationTime(int64_t millisecondsSinceEpoch) const;
    // The whole content; throws fileNotFoundException / readFileException.
    std::vector<unsigned char> readBytes() const;
    // Makes size bytes the whole content, in place (no temporary file: see replaceFile for
    // that); throws writeFileException.
    void writeBytes(const void* data, size_t size) const;
};

class fileIterator;

class QXUTILS_API directory : public fsEntry {
public:
    directory() = default;
    explicit directory(const fsEntryName& name) : fsEntry(name) {}
    explicit directory(const qx::string& name) : fsEntry(fsEntryName(name)) {}
    directory(const qx::string& folder, const qx::string& name, bool keepRelative = false)
        : fsEntry(folder, name, keepRelative) {}

    static directory current();
    // $TMPDIR, else /tmp.
    static directory systemTempDir();
    // The per-user application-data folder of a maker: $XDG_DATA_HOME (when absolute, else
    // ~/.local/share) followed by name. Creates nothing; roaming has no meaning here.
    static directory userAppdataDir(const qx::string& name, bool roaming);
    // A new, empty folder with a random name inside parent; empty when it cannot be made.
    static directory generateRandomDirectory(const directory& parent);

    bool exists() const;
    // With parents, like mkdir -p. True when the folder exists afterwards.
    bool create(bool withParents = false) const;
    bool makeCurrent() const;
    // True also for a folder that does not exist (or a name that is no folder); throws
    // readDirException, with the system's reason as its cause, for one that cannot be listed.
    bool isEmpty() const;
    // isEmpty listed through fd, an open descriptor of this folder (its name names it in the
    // exception).
    bool isEmptyAt(int fd) const;
    // Without recursive only an empty folder goes.
    bool remove(bool recursive = false) const;
    // Moves the folder; false when target exists or the move fails.
    bool rename(const directory& target) const;

    // Files (fileIt) or sub-folders (dirIt) whose name matches pattern ("*" and "?", compared
    // exactly; empty = all), sorted by name; "." and ".." never, nor names holding "\" (no
    // name of this library can reach them).
    fileIterator fileIt(const qx::string& pattern = qx::string(), int flags = 0) const;
    fileIterator dirIt(const qx::string& pattern = qx::string(), int flags = 0) const;
    // fileIt listed through fd, an open descriptor of this folder (the names are still this
    // folder's): a folder looked up once is not looked up again.
    fileIterator fileItAt(int fd, const qx::string& pattern = qx::string(), int flags = 0) const;
};

// A finished listing walked with atEnd/next; the entry under the cursor is entry().
class QXUTILS_API fileIterator {
public:
    bool atEnd() const { return mPos >= mNames.size(); }
    explicit operator bool() const { return !atEnd(); }
    void next() { if (mPos < mNames.size()) ++mPos; }
    // The full name of the current entry; empty at the end.
    qx::string fullName() const;
    file entry() const { return file(fullName()); }
    directory dirEntry() const { return directory(fullName()); }
    size_t count() const { return mNames.size(); }

private:
    friend class directory;
    qx::string mFolder;
    std::vector<qx::string> mNames;
    size_t mPos = 0;
};

// Copies the files and folders inside source into target (made with its parents when missing),
// replacing files of the same names there; hidden entries are copied too. Folders are reached
// from open handles, so no limit on the length of a full name applies inside either tree.
// Passed over: folders for which skipFolder answers true (at any depth), links to folders, and
// files that this process may not read. Folders inside target are reached from their own handles
// and never through a link: a link there (put in place of a folder the copy made, say) fails it. A folder inside source that cannot be read is copied
// empty, as is a missing source. Throws readDirException (with the system's reason) for a source
// that cannot be listed, before anything is made, and writeFileException naming the first folder
// or file that could not be made.
QXUTILS_API void copyFolderContent(const directory& source, const directory& target,
                                   const std::function<bool(const qx::string& folderName)>& skipFolder);
// The same from the open folder descriptor source into the open folder descriptor target, which
// is there already; the names are those of the two folders in the exceptions.
QXUTILS_API void copyFolderContentAt(int source, const qx::string& sourceName, int target, const qx::string& targetName,
                                     const std::function<bool(const qx::string& folderName)>& skipFolder);

// Removes the entry name (one part, bytes as the system takes them) of the open folder descriptor
// folder: a folder with everything inside it, anything else (a link too) as itself. Links are
// never followed, each level is reached from the one above it, and the depth of the tree costs
// neither stack nor descriptors. False, with errno, when anything stays.
QXUTILS_API bool removeEntryAt(int folder, const std::string& name);

// "*" any run, "?" one character; exact comparison.
QXUTILS_API bool matchWildcard(std::u16string_view pattern, std::u16string_view text);

// The folder of a loaded module: for an empty name, the running program's folder; otherwise
// the folder of the loaded library whose file name (with or without "lib" and ".so") matches.
// False, folder untouched, when there is no such module.
QXUTILS_API bool getModulePath(const qx::string& moduleName, qx::directory& folder);

} // namespace qx
