// What the side files of a run read from a standard NC output plug-in: the base class's
// configuration, stocks and job list, and where the output goes.
#pragma once
#include "qx/config.h"
#include "qxDental/calcOutBase.h"

namespace ncout {

struct runView {
    const qxdental::calcOutBase& base;
    qx::file ppCallFile;
    qx::directory outputFolder;
    qx::string outputName;

    const qx::configSet& config() const { return base.config(); }
    const std::vector<qx::refPtr<qxdental::iStockContext>>& stocks() const { return base.stocks(); }
    const std::vector<qxdental::calculatedJob>& jobs() const { return base.jobs(); }
    // The first stock; null when there is none.
    const qxdental::iStockContext* firstStock() const;
};

// The job's NC header values from its post-processor job file; false when the file is missing
// or has no header for the job.
bool readJobHeader(const qxdental::calculatedJob& job, qx::configSet& out);

// The header of the first job of each tool number ("*WKZNUMMER", -1 when missing) whose header
// names a tool type ("*FRTYP"), in job order.
struct toolHeader {
    int id = -1, type = 0;
    qx::configSet values;
};
std::vector<toolHeader> firstToolHeaders(const std::vector<qxdental::calculatedJob>& jobs);

// G1 length and time of every job whose statistics name the tool.
struct g1Sums {
    double length = 0;
    qx::timeduration time;
};
g1Sums g1SumsOf(const std::vector<qxdental::calculatedJob>& jobs, int toolId);

// An integer setting in seconds, 0 when missing.
long long secondsSetting(const qx::configSet& config, const char16_t* key);

} // namespace ncout
