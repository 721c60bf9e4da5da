#include "ncOutput/dumps.h"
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

} // namespace ncout
