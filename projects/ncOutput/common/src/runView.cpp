/*
 * Gives the output code its view of a run's stocks, job headers, tools and cutting sums. The job
 * functions take the calculated jobs in their given order and read headers from the job files,
 * while the sums come from the statistics held in memory.
 */
#include "ncOutput/runView.h"
#include <set>
#include "qxMill/pofFile.h"

namespace ncout {

const qxdental::iStockContext* runView::firstStock() const {
    return stocks().empty() ? nullptr : stocks().front().get();
}

bool readJobHeader(const qxdental::calculatedJob& job, qx::configSet& out) {
    return job.jobFile.exists() && qxmill::pofFile(job.jobFile).readCfgParams(job.jobNumber, out);
}

// Jobs without a readable header or a tool type are left out; of several jobs with one tool
// number, the first supplies the values.
std::vector<toolHeader> firstToolHeaders(const std::vector<qxdental::calculatedJob>& jobs) {
    std::vector<toolHeader> out;
    std::set<int> seen;
    for (const auto& job : jobs) {
        toolHeader t;
        if (!readJobHeader(job, t.values) || !t.values.getValue(u"*FRTYP", t.type)) continue;
        t.values.getValue(u"*WKZNUMMER", t.id);
        if (seen.insert(t.id).second) out.push_back(std::move(t));
    }
    return out;
}

g1Sums g1SumsOf(const std::vector<qxdental::calculatedJob>& jobs, int toolId) {
    g1Sums sums;
    for (const auto& job : jobs) {
        if (job.statistics.toolID() != toolId) continue;
        sums.length += job.statistics.G1Length();
        sums.time += job.statistics.G1Time(qx::string());
    }
    return sums;
}

// A missing key and a stored zero look the same to the caller.
long long secondsSetting(const qx::configSet& config, const char16_t* key) {
    int v = 0;
    return config.getValue(key, v) ? v : 0;
}

} // namespace ncout
