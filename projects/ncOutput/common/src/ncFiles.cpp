#include "ncOutput/ncFiles.h"
#include "ncOutput/placeholders.h"

namespace ncout {

namespace {

bool isSideFile(const qx::string& name) {
    static const char16_t* const endings[] = {u".calcxml", u".calcxml.progress", u".xml"};
    qx::string lower = name.lower();
    for (const char16_t* e : endings)
        if (lower.endsWith(e)) return true;
    return false;
}

// The NC index may stand anywhere in the name: the files carry a number in its place.
qx::string ncFilePattern(const qx::string& outputName, bool withNcIndex) {
    return (withNcIndex ? replaceNcIndex(outputName, u"*") : outputName) + u"*";
}

} // namespace

bool ncFilesExist(const qx::directory& folder, const qx::string& outputName, const qx::string& ncExtension,
                  bool withNcIndex) {
    if (folder.empty() || !folder.exists()) return false;
    const qx::string pattern = ncFilePattern(outputName, withNcIndex);
    const qx::string ext = ncExtension.lower();
    for (qx::fileIterator it = folder.fileIt(pattern, qx::DI_SYSTEM | qx::DI_HIDDEN); !it.atEnd(); it.next()) {
        const qx::fsEntryName name = it.entry().name();
        if (ext.empty() ? !isSideFile(name.name()) : name.extension().lower() == ext) return true;
    }
    return false;
}

bool jobNcFilesExist(const qx::directory& folder, const std::vector<qx::string>& jobNames) {
    if (folder.empty() || jobNames.empty() || !folder.exists()) return false;
    for (const qx::string& job : jobNames) {
        for (qx::fileIterator it = folder.fileIt(job + u".*", qx::DI_SYSTEM | qx::DI_HIDDEN); !it.atEnd(); it.next()) {
            const qx::fsEntryName name = it.entry().name();
            // The pattern's "*" or "?" may stand in the job's name: only the name itself counts.
            if (name.name(qx::FN_NOEXT) == job && !name.extension().empty() && !isSideFile(name.name())) return true;
        }
    }
    return false;
}

} // namespace ncout
