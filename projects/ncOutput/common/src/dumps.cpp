/*
 * Copies a configured dump file into an output folder under the output's name. Both copy functions
 * get source and target from dumpOf, where an empty source means there is nothing to copy.
 * copyDump ignores a failed copy, while copyDumpBeside reports it and records each success in the
 * caller's list.
 */
#include "ncOutput/dumps.h"
#include "ncOutput/messages.h"
#include "ncOutput/placeholders.h"
#include "qx/replaceFile.h"

namespace ncout {

dumpCopy dumpOf(const qx::configSet& config, const char16_t* key, const qx::directory& folder,
                const qx::string& outputName) {
    qx::string path;
    if (!config.getValue(key, path) || path.empty()) return {};
    const qx::file source(path);
    if (!source.exists()) return {};
    // The source keeps its extension: "scan.stl" with output name "A[NCIDX]" becomes "A.stl".
    return {source, qx::file(folder, withoutNcIndex(outputName) + u"." + source.name().extension())};
}

namespace {

// The copy is written as every output is: whole, through the folder held from its check.
bool copyWhole(const dumpCopy& d) {
    try {
        const std::vector<unsigned char> bytes = d.source.readBytes();
        qx::replaceFile(d.target, bytes.data(), bytes.size());
        return true;
    } catch (const qx::exception&) {
        return false;
    }
}

} // namespace

void copyDump(const qx::configSet& config, const char16_t* key, const qx::directory& folder,
              const qx::string& outputName) {
    const dumpCopy d = dumpOf(config, key, folder, outputName);
    if (!d.source.empty() && d.source.name() != d.target.name()) copyWhole(d);
}

void copyDumpBeside(const qx::configSet& config, const char16_t* key, const qx::directory& folder,
                    const qx::string& outputName, std::vector<qx::file>& beside, qx::iMessageTarget* target) {
    const dumpCopy d = dumpOf(config, key, folder, outputName);
    if (d.source.empty() || d.source.name() == d.target.name()) return;
    bool taken = false;
    // Two dumps with the same extension get the same target name. The later one is reported as a
    // write failure instead of replacing the earlier.
    for (const qx::file& f : beside) taken = taken || f.name() == d.target.name();
    if (taken || !copyWhole(d)) {
        sendChain(target, qx::writeFileException(d.target.fullName()));
        return;
    }
    beside.push_back(d.target);
}

} // namespace ncout
