#include "ncOutput/dumps.h"
#include "ncOutput/placeholders.h"

namespace ncout {

void copyDump(const qx::configSet& config, const char16_t* key, const qx::directory& folder,
              const qx::string& outputName) {
    qx::string path;
    if (!config.getValue(key, path) || path.empty()) return;
    const qx::file source(path);
    if (!source.exists()) return;
    const qx::file destination(folder, withoutNcIndex(outputName) + u"." + source.name().extension());
    source.copy(destination, true);
}

} // namespace ncout
