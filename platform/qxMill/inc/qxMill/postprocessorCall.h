// The post-processor call file of a stock: a PCF file (";" comments, ":=" separators) naming
//   "ncpath"  the folder the NC files go to
//   "ncfile"  the NC file name (without folder)
//   "zvafile" the post-processor (".zva"); its folder is the post-processor folder
// Values may be quoted; a relative path is taken from the call file's folder.
#pragma once
#include "qx/file.h"
#include "qxMill/qxMillApi.h"

namespace qxmill {

class QXMILL_API postprocessorCall {
public:
    // Each false (out untouched) when the file cannot be read or names nothing for the key.
    static bool getNcPath(const qx::file& callFile, qx::directory& out);
    static bool getNcFile(const qx::file& callFile, qx::string& out);
    static bool getZvaFile(const qx::file& callFile, qx::file& out);
    static bool getZvaPath(const qx::file& callFile, qx::directory& out);
};

// The output extension a post-processor (".zva") writes: its key "extension", without a dot.
// Empty when the file names none or cannot be read.
QXMILL_API qx::string zvaOutputExtension(const qx::file& zvaFile);

} // namespace qxmill
