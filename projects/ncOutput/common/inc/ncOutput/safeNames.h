// Job names as file names. A job's NC name comes from outside (the host's job header) and ends
// up as the name of NC files, viewer jobs and single-job files: it must never lead out of the
// folder the file belongs in.
#pragma once
#include <functional>
#include "qx/config.h"
#include "qx/string.h"

namespace ncout {

// name as one plain file name: "/" "\" and ":" (drive letters) become "_", so does every "..",
// leading dots and blanks go; a name left empty is "_" (an empty one stays empty).
qx::string safeFileName(const qx::string& name);

// Makes the job header's "*MOD_NAME" safe in place (nothing when it has none).
void cleanJobName(qx::configSet& header);

// suffix, or suffix with "_2", "_3", ... appended: the first that gives base a name taken()
// does not know. Viewer jobs of one name would write one NC file, the later over the earlier.
qx::string freeSuffix(const qx::string& base, const qx::string& suffix,
                      const std::function<bool(const qx::string&)>& taken);

} // namespace ncout
