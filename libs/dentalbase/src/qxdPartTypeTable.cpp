#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include "qx/convert.h"
#include "qx/folderLock.h"
#include "qx/guid.h"
#include "qx/heldFolder.h"
#include "qx/log.h"
#include "qx/xml.h"
#include "qxDentalBase/fileProtection.h"
#include "qxDentalBase/formatVersion.h"
#include "qxDentalBase/partType.h"
#include "qxappBase/appGlobals.h"
#include "qxdPartTypeTable.h"
#include "qxdProtectedFd.h"

namespace qxdentalbase {

namespace {

struct tableState {
    std::map<uint16_t, bool> validity;
    bool loaded = false;
    // The "configdbpath" the table was loaded for: a process that moves to another
    // configuration folder must not carry one folder's switches into the other's table.
    qx::string folder;
};

tableState& state() {
    static tableState s;
    return s;
}

qx::string configuredFolder() {
    qx::string path;
    if (!qxdental::appGlobals::instance().value(u"configdbpath", path)) path.clear();
    return path;
}

// A folder held from a caller's check (see qx/heldFolder.h) is there, whatever its full name's
// length or a link in it now says.
bool folderThere(const qx::directory& folder) {
    const int held = qx::heldFolderCopy(folder);
    if (held < 0) return folder.exists();
    ::close(held);
    return true;
}

// The table's folder, made when missing (it may still be missing afterwards).
qx::directory tableFolder() {
    qx::directory folder;
    const qx::string path = configuredFolder();
    if (!path.empty()) folder = qx::directory(path);
    if (!folderThere(folder)) folder.create(true);
    return folder;
}

// The table's write exceptions name the file alone; why a write failed is logged beside them.
[[noreturn]] void refuseWrite(const qx::file& f, const qx::exception* why) {
    static qxlog::logger* const log = qxlog::logManager::getLogger(u"qxdentalbase::partTypeSet::setExtendedValid");
    if (why && log && log->isEnabled(qxlog::warn)) {
        qx::string reason;
        for (const qx::string& link : why->chain()) reason += (reason.empty() ? u"" : u": ") + link;
        qxlog::log_warn(log, u"%s not written: %s", f.fullName().c_str(), reason.c_str());
    }
    throw qx::writeFileException(f.fullName());
}

qx::file partTypeTableFile() {
    const qx::directory folder = tableFolder();
    if (!folderThere(folder)) throw qx::dirNotFoundException(folder.fullName());
    return qx::file(folder, u"cvPartType.cvdb");
}

// The table file's entry: its folder as held (see qx/heldFolder.h), or looked up once, and its
// last name. Every step of a load or a save asks through it: a link in the folder's name switched
// meanwhile leads none of them to another table.
class tableEntry {
public:
    explicit tableEntry(const qx::file& f) : mFile(f) {
        qx::entryAt at = qx::entryOf(f);
        mFolder = at.folder;
        mName = std::move(at.name);
    }
    ~tableEntry() {
        if (mFolder >= 0) ::close(mFolder);
    }
    tableEntry(const tableEntry&) = delete;
    tableEntry& operator=(const tableEntry&) = delete;

    const qx::file& file() const { return mFile; }
    int folder() const { return mFolder; }
    // As file::exists and fsEntry::exists: links followed.
    bool isFile() const {
        struct stat st;
        return stat(st) && S_ISREG(st.st_mode);
    }
    bool isAny() const {
        struct stat st;
        return stat(st);
    }
    // A table file that does not exist yet counts as writeable when its folder is, so an
    // installation can write its first table.
    bool isWriteable() const {
        if (isFile()) return ::faccessat(mFolder, mName.c_str(), W_OK, 0) == 0;
        return !isAny() && mFolder >= 0 && ::faccessat(mFolder, ".", W_OK, 0) == 0;
    }
    // Opened to read, without waiting on a named pipe; -1 when it cannot be.
    int openToRead() const {
        return mFolder < 0 ? -1 : ::openat(mFolder, mName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }

private:
    bool stat(struct stat& st) const { return mFolder >= 0 && ::fstatat(mFolder, mName.c_str(), &st, 0) == 0; }

    qx::file mFile;
    std::string mName;
    int mFolder = -1;
};

qx::refPtr<qx::xmlNode> findTable(const qx::refPtr<qx::xmlDocument>& doc) {
    return doc->getFirstChildNode(u"parttype_table", true);
}

// Fills the table from the open table file fd; false when the file gave no table.
bool readTable(int fd, const qx::file& f, std::map<uint16_t, bool>& validity) {
    qx::binaryBuffer bytes;
    decryptDatabaseFileFrom(fd, f, bytes);
    qx::refPtr<qx::xmlDocument> doc = qx::xmlDocument::createXmlDocument();
    qx::refPtr<qx::xmlNode> table;
    try {
        doc->load(bytes.data(), bytes.logicalLength(), false);
        table = findTable(doc);
    } catch (const qx::exception&) {
        // Not XML after decryption: the plain-XML form below may still hold the table.
    }
    if (!table.isValid()) {
        if (::lseek(fd, 0, SEEK_SET) != 0) throw qx::readFileException(f);
        bytes.readFrom(fd, f);
        doc->load(bytes.data(), bytes.logicalLength(), false);
        table = findTable(doc);
        if (!table.isValid()) return false;
    }
    for (const auto& entry : table->children()) {
        qx::refPtr<qx::xmlNode> name = entry->getFirstChildNode(u"name", false);
        if (!name.isValid()) continue;
        const partType t = partTypeSet::partTypeFromString(name->text());
        if (!partTypeSet::isExtendedType(t)) continue;
        bool valid = false;
        qx::refPtr<qx::xmlNode> v = entry->getFirstChildNode(u"valid", true);
        if (v.isValid() && !qx::dtconvert(valid, v->text())) valid = false;
        validity.emplace(t.value, valid);
    }
    return true;
}

// readTable of the table file as it is in its folder now.
bool readTable(const tableEntry& table, std::map<uint16_t, bool>& validity) {
    const int fd = table.openToRead();
    if (fd < 0) throw qx::readFileException(table.file());
    try {
        const bool read = readTable(fd, table.file(), validity);
        ::close(fd);
        return read;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

// Loads once. Only a table that was read, or the absence of a file, counts as loaded: a failed
// read is tried again. Reading never reports (what was not read counts as not valid), except
// before a change: a file that is there but gives no table is not replaced, or the switches it
// holds (under another installation key, or in a newer format) would be lost.
void loadPartTypeTable(bool forChange = false) {
    tableState& s = state();
    const qx::string folder = configuredFolder();
    if (s.loaded && s.folder == folder) return;
    s.loaded = false;
    s.folder = folder;
    s.validity.clear();
    const qx::file f = partTypeTableFile();
    const tableEntry table(f);
    // Another process saving the table on a file system without links moves it to its backup
    // name for a moment: read then, the table counted as missing, every type off, for the rest
    // of this process.
    const qx::folderLock turn(table.folder());
    if (!table.isFile()) {
        s.loaded = true;
        return;
    }
    std::unique_ptr<qx::exception> failure;
    try {
        if (readTable(table, s.validity)) {
            s.loaded = true;
            return;
        }
    } catch (const qx::exception& e) {
        failure.reset(e.clone());
    } catch (...) {
    }
    if (forChange) refuseWrite(f, failure.get());
}

bool storedValidity(uint16_t value) {
    const auto& v = state().validity;
    auto it = v.find(value);
    return it != v.end() && it->second;
}

// The caller has loaded the table; loading again here could drop the change being written
// when the file on disk is unreadable.
void writeTable(qx::temporaryFile& fresh) {
    qx::refPtr<qx::xmlDocument> doc = qx::xmlDocument::createXmlDocument();
    doc->setName(u"qxDatabase");
    doc->setAttribute(u"version", u"2");
    qx::refPtr<qx::xmlNode> table = doc->createChildNode(u"parttype_table");
    std::vector<partType> all;
    partTypeSet::allPartTypes(all, true);
    for (const auto& t : all) {
        if (!partTypeSet::isExtendedType(t)) continue;
        qx::refPtr<qx::xmlNode> entry = table->createChildNode(u"parttype");
        entry->setAttribute(u"id", qx::guid::create().toString());
        entry->createChildNode(u"name")->setText(partTypeSet::partTypeString(t));
        qx::string valid;
        qx::dtconvert(valid, storedValidity(t.value));
        entry->createChildNode(u"valid")->setText(valid);
    }
    qx::binaryBuffer bytes;
    doc->save(bytes, 1);
    encryptDatabaseFile(bytes, fresh);
}

// Written through replaceDatabaseFile: a save cut short (a killed process) never leaves the
// folder without a table, which the next change would write holding that change alone.
void savePartTypeTable() {
    const qx::file f = partTypeTableFile();
    if (!tableEntry(f).isWriteable()) throw qx::fileWriteProtectedException(f.fullName());
    try {
        replaceDatabaseFile(f, [](qx::temporaryFile& fresh) {
            try {
                writeTable(fresh);
            } catch (const qx::exception& e) {
                throw qx::writeFileException(fresh.asFile().fullName(), &e);
            } catch (...) {
                throw qx::writeFileException(fresh.asFile().fullName());
            }
        });
    } catch (const qx::writeFileException& e) {
        // The backups' failures pass as they are: a delete exception, or the write exception of
        // the complete backup, which names the backup's folder.
        const qx::string* named = e.message().params().find(u"File");
        if (named && *named == f.fullName()) refuseWrite(f, e.cause());
        throw;
    }
    // The file now holds what memory holds.
    state().loaded = true;
}

} // namespace

bool partTypeSet::isExtendedValid(const partType& type) {
    loadPartTypeTable();
    return storedValidity(type.value);
}

bool partTypeSet::useExtendedParttypes(const partType& type) {
    return !isExtendedType(type) || isExtendedValid(type);
}

void partTypeSet::setExtendedValid(const partType& type, bool valid) {
    // Read, changed and written in one turn: two processes switching types at once each wrote
    // the table as read before the other's switch, and one switch was lost.
    const qx::folderLock turn(tableEntry(partTypeTableFile()).folder());
    loadPartTypeTable(true);
    state().validity[type.value] = valid;
    savePartTypeTable();
}

namespace detail {
void forgetPartTypeTable() {
    state().validity.clear();
    state().loaded = false;
}
} // namespace detail

} // namespace qxdentalbase
