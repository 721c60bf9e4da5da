// A post-processor job file: the calculation's header values, call parameters and moves of its
// jobs, numbered from 1. Text, ";" comments, sections "[cfg N]" and "[call N]" of
// "key := value" pairs and "[moves N]" of "G0 := x y z" / "G1 := x y z" lines.
#pragma once
#include <vector>
#include "qx/config.h"
#include "qxMill/qxMillApi.h"

namespace qxmill {

struct move {
    int g = 0;              // 0 rapid, 1 cutting
    double x = 0, y = 0, z = 0;
};

class QXMILL_API pofFile {
public:
    explicit pofFile(const qx::file& f) : mFile(f) {}
    const qx::file& file() const { return mFile; }

    // False when the file cannot be read or has no such section; out keeps what it held.
    bool readCfgParams(unsigned job, qx::configSet& out) const;
    bool readCallParams(unsigned job, qx::configSet& out) const;
    // False also for a move line that is not "G0"/"G1" with three numbers.
    bool readMoves(unsigned job, std::vector<move>& out) const;

    // Call parameter "name" becomes header value "*NAME" (upper case) unless the header
    // already holds it; keys that start with "*" are taken as they are.
    static void mapCallParamsToCfgParams(const qx::configSet& call, qx::configSet& cfg);

    // Writes a file with one job (number 1). Throws writeFileException.
    static void write(const qx::file& f, const qx::configSet& cfg, const qx::configSet& call,
                      const std::vector<move>& moves);

private:
    bool readSection(const qx::string& name, std::vector<std::pair<qx::string, qx::string>>& out) const;
    qx::file mFile;
};

} // namespace qxmill
