#include "ncOutput/dumps.h"
#include "ncOutput/messages.h"
#include "ncOutput/placeholders.h"

namespace ncout {

dumpCopy dumpOf(const qx::configSet& config, const char16_t* key, const qx::directory& folder,
                const qx::string& outputName) {
    qx::string path;
    if (!config.getValue(key, path) || path.empty()) return {};
    const qx::file source(path);
    if (!source.exists()) return {};
    return {source, qx::file(folder, withoutNcIndex(outputName) + u"." + source.name().extension())};
}

void copyDump(const qx::configSet& config, const char16_t* key, const qx::directory& folder,
              const qx::string& outputName) {
    const dumpCopy d = dumpOf(config, key, folder, outputName);
    if (!d.source.empty()) d.source.copy(d.target, true);
}

void copyDumpBeside(const qx::configSet& config, const char16_t* key, const qx::directory& folder,
                    const qx::string& outputName, std::vector<qx::file>& beside, qx::iMessageTarget* target) {
    const dumpCopy d = dumpOf(config, key, folder, outputName);
    if (d.source.empty() || d.source.name() == d.target.name()) return;
    bool taken = false;
    for (const qx::file& f : beside) taken = taken || f.name() == d.target.name();
    if (taken || !d.source.copy(d.target, true)) {
        sendChain(target, qx::writeFileException(d.target.fullName()));
        return;
    }
    beside.push_back(d.target);
}

} // namespace ncout
