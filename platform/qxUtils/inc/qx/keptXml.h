// XML files that one process reads and rewrites again and again, such as a calculation's viewer
// job files and its progress file, once per job: their parses are kept with their bytes
// (bytesMemo), so a file that grew by one job is read and compared, not parsed anew. Any other
// writer changes the bytes, so a kept parse is never stale. Safe to call from several threads.
#pragma once
#include "qx/file.h"
#include "qx/qxUtilsApi.h"
#include "qx/xml.h"

namespace qx {

// The document as f holds it now, not to be changed. Throws fileNotFoundException when f is
// missing and readFileException when it cannot be read or parsed.
QXUTILS_API refPtr<xmlDocument> readKeptXml(const file& f);
// The same, to be changed: it no longer counts as f's parse until saveKeptXml has written it.
QXUTILS_API refPtr<xmlDocument> takeKeptXml(const file& f);
// Replaces f whole with doc (a failure keeps the old file) and keeps doc as f's parse. doc must
// not be changed afterwards without being saved again.
QXUTILS_API void saveKeptXml(const refPtr<xmlDocument>& doc, const file& f);

} // namespace qx
