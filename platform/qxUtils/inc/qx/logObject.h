// Debug dumps: a log object writes one file beneath the dump folder CALVORA_LOG_DUMPDIR (no
// folder set, no dumps). Dump names are relative to that folder, with "\" or "/" between
// folders ("\partLoaderExocad\mesh.stl"); a name with a "." or ".." piece or a drive ("C:")
// is refused, so no name leaves the folder. Files are written whole, one at a time.
#pragma once
#include "qx/binaryBuffer.h"
#include "qx/log.h"
#include "qx/qxUtilsApi.h"
#include "qx/refcount.h"

namespace qxlog {

class QXUTILS_API logObject {
public:
    explicit logObject(const qx::string& name) : mName(name) {}
    virtual ~logObject() = default;
    const qx::string& name() const { return mName; }
    // The file's bytes.
    virtual void write(qx::binaryBuffer& out) const = 0;
    // Added to the end of an existing file instead of replacing it.
    virtual bool appends() const { return false; }

private:
    qx::string mName;
};

// The file a dump name stands for; empty when no dump folder is set or the name is refused.
QXUTILS_API qx::file dumpFile(const qx::string& name);

// Writes the object's file; false when there is no dump folder, the name is refused or the
// file cannot be written (dumps never fail the caller).
QXUTILS_API bool writeDump(const logObject& object);

// A debug record: when the logger allows debug, writes the message (if any) with its source
// position and function, then the object's file.
QXUTILS_API void log_debug(logger* l, const char16_t* message, const char* file, int line, const char* function,
                           const logObject& object);
QXUTILS_API void log_debug(logger* l, const char16_t* message, const char* file, int line, const char* function,
                           const qx::sharedPtr<logObject>& object);

// A text file.
class QXUTILS_API logStringToTxt : public logObject {
public:
    logStringToTxt(const qx::string& name, const qx::string& text, bool append);
    static qx::sharedPtr<logObject> create(const qx::string& name, const qx::string& text, bool append) {
        return qx::makeShared<logStringToTxt>(name, text, append);
    }
    bool appends() const override { return mAppend; }
    void write(qx::binaryBuffer& out) const override;

private:
    qx::string mText;
    bool mAppend;
};

} // namespace qxlog
