// The part event script, run once for every part of an NC information file.
#pragma once
#include "qx/messageTarget.h"
#include "qx/xml.h"

namespace ncout {

// Parses scriptText and runs it in one script context ("scriptbasepath" = basePath) for each
// "part" of infoRoot's "parts" that names "filefolder" and "filename", with the parameters
// "par_partfile" (that file) and "par_ncfile" (ncFile). The first parse or run error is sent
// (its text, then each further text after three spaces) and ends the runs. skipEmptyFileName:
// a part whose "filename" is empty is passed over too.
void runPartScripts(const qx::xmlNode& infoRoot, const qx::string& scriptText, const qx::string& basePath,
                    const qx::file& ncFile, qx::iMessageTarget* target, bool skipEmptyFileName = false);

} // namespace ncout
