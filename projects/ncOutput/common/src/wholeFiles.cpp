#include "ncOutput/wholeFiles.h"
#include "qx/binaryBuffer.h"
#include "qx/heldWrites.h"
#include "qx/replaceFile.h"

namespace ncout {

void saveXml(const qx::refPtr<qx::xmlDocument>& doc, const qx::file& f) {
    // From memory through the temporary file's own descriptor: the document names no file.
    qx::binaryBuffer bytes;
    doc->save(bytes, 1);
    qx::replaceFile(f, bytes.data(), bytes.size());
}

void writeIni(const qx::file& f, const qx::configStructure& s) {
    qx::writeInPlace(f, [&](const qx::file& opened) { qx::iniFileWriter(opened).write(s); });
}

} // namespace ncout
