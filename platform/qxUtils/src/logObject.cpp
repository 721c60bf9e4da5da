/*
 * Writes named objects to files below a folder taken from the environment, as part of debug
 * logging. log_debug writes its message first and then the dump, both only when the logger has
 * debug enabled. A dump that fails makes writeDump return false, which log_debug ignores, so
 * logging goes on.
 */
#include "qx/logObject.h"
#include <cstdlib>
#include <mutex>
#include <vector>
#include "qx/replaceFile.h"
#include "qx/systemName.h"

namespace qxlog {

namespace {

std::mutex& dumpLock() {
    static std::mutex m;
    return m;
}

// A ".." piece would lead out of the dump folder, so one refused piece rejects the whole name.
bool refusedPiece(const qx::string& piece) {
    return piece == u"." || piece == u".." || piece.find(u':') != qx::string::npos;
}

} // namespace

qx::file dumpFile(const qx::string& name) {
    const char* root = std::getenv("CALVORA_LOG_DUMPDIR");
    if (!root || !*root) return qx::file();
    qx::string rel(name);
    rel.replace(u"\\", u"/");
    std::vector<qx::string> pieces;
    rel.splitAt(u'/', pieces, false);
    if (pieces.empty()) return qx::file();
    qx::string path = qx::nameFromSystem(root);
    for (const qx::string& p : pieces) {
        if (refusedPiece(p)) return qx::file();
        path += u"/";
        path += p;
    }
    return qx::file(path);
}

bool writeDump(const logObject& object) {
    const qx::file f = dumpFile(object.name());
    if (f.empty()) return false;
    try {
        qx::binaryBuffer bytes;
        object.write(bytes);
        // Held across reading and replacing, so two appending threads cannot both start from the
        // same old content and lose one of the additions.
        std::lock_guard<std::mutex> g(dumpLock());
        qx::directory(f.name().path(0)).create(true);
        // Whole or not at all: written in place, a dump cut short (a full disk) stayed under its
        // name, and one that appends lost what the file held before.
        if (object.appends() && f.exists()) {
            // Appending rewrites the whole file, so each dump costs more as the file grows.
            qx::binaryBuffer old;
            old.readFromFile(f);
            old.write(bytes.data(), bytes.size());
            qx::replaceFile(f, old.data(), old.size());
        } else {
            qx::replaceFile(f, bytes.data(), bytes.size());
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void log_debug(logger* l, const char16_t* message, const char* file, int line, const char* function,
               const logObject& object) {
    if (!l || !l->isEnabled(debug)) return;
    // An empty message drops only the log line; the object is still dumped.
    if (message && *message)
        l->writeText(debug, qx::string::sformat(u"%s (%hs:%d, %hs)", message, file ? file : "", line,
                                                function ? function : ""));
    writeDump(object);
}

void log_debug(logger* l, const char16_t* message, const char* file, int line, const char* function,
               const qx::sharedPtr<logObject>& object) {
    // A null object suppresses the message as well as the dump.
    if (object) log_debug(l, message, file, line, function, *object);
}

logStringToTxt::logStringToTxt(const qx::string& name, const qx::string& text, bool append)
    : logObject(name), mText(text), mAppend(append) {}

void logStringToTxt::write(qx::binaryBuffer& out) const {
    const std::string utf8 = mText.toUtf8();
    out.write(utf8.data(), utf8.size());
}

} // namespace qxlog
