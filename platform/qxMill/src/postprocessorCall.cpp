#include "qxMill/postprocessorCall.h"
#include "qx/config.h"

namespace qxmill {

namespace {

qx::string unquoted(qx::string v) {
    if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"') v = v.substr(1, v.size() - 2);
    return v;
}

// The key's value, unquoted; false when the file cannot be read or the value is empty.
bool readValue(const qx::file& f, const char16_t* key, qx::string& out) {
    qx::configSet values;
    try {
        qx::pcfFileReader(f).read(values);
    } catch (const qx::exception&) {
        return false;
    }
    // Keys may be quoted too ("postprocessor" := "...", as the viewer's own files write them).
    for (size_t i = 0; i < values.size(); ++i) {
        if (unquoted(values.entries()[i].first).lower() != key) continue;
        qx::string v = unquoted(values.text(i));
        if (v.empty()) return false;
        out = v;
        return true;
    }
    return false;
}

// A relative path is taken from the call file's folder.
qx::string besideCallFile(const qx::file& callFile, const qx::string& path) {
    qx::fsEntryName n(path, true);
    if (n.isAbsolute()) return n.string();
    return qx::file(callFile.name().path(), path).fullName();
}

} // namespace

bool postprocessorCall::getNcPath(const qx::file& callFile, qx::directory& out) {
    qx::string v;
    if (!readValue(callFile, u"ncpath", v)) return false;
    out = qx::directory(besideCallFile(callFile, v));
    return true;
}

bool postprocessorCall::getNcFile(const qx::file& callFile, qx::string& out) {
    return readValue(callFile, u"ncfile", out);
}

bool postprocessorCall::getZvaFile(const qx::file& callFile, qx::file& out) {
    qx::string v;
    if (!readValue(callFile, u"zvafile", v)) return false;
    out = qx::file(besideCallFile(callFile, v));
    return true;
}

bool postprocessorCall::getZvaPath(const qx::file& callFile, qx::directory& out) {
    qx::file zva;
    if (!getZvaFile(callFile, zva)) return false;
    out = qx::directory(zva.name().path());
    return true;
}

qx::string zvaOutputExtension(const qx::file& zvaFile) {
    qx::string ext;
    if (!readValue(zvaFile, u"extension", ext)) return qx::string();
    ext.deleteLeading(u".");
    return ext;
}

} // namespace qxmill
