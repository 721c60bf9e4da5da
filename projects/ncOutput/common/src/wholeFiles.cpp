#include "ncOutput/wholeFiles.h"
#include "qx/replaceFile.h"

namespace ncout {

void saveXml(const qx::refPtr<qx::xmlDocument>& doc, const qx::file& f) {
    qx::replaceFile(f, [&](const qx::file& temporary) { doc->save(temporary, 1); });
}

} // namespace ncout
