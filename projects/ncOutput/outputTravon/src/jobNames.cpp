/*
 * Puts the job's index into "*MOD_NAME" and writes it to "*NC_IDX" as well, so that name and index
 * agree.
 */
#include "jobNames.h"
#include "ncOutput/placeholders.h"

namespace travon {

void nameJob(int jobCount, qx::configSet& headerValues) {
    qx::string name;
    headerValues.getValue(u"*MOD_NAME", name);
    int offset = 1;
    long long index = 0;
    if (ncout::parseNcIndexPlaceholder(name, offset)) {
        // Widened before the addition, so a large offset cannot overflow int.
        index = static_cast<long long>(jobCount) + offset;
        name.replace(u"[NCIDX]", qx::toString(index));
    } else if (jobCount != 0) {
        // With jobCount 2, "A" becomes "A_3" and the index 3.
        index = static_cast<long long>(jobCount) + 1;
        // Appended piece by piece: g++ 12 at -O3 warns wrongly about "_" + text.
        name += u"_";
        name += qx::toString(index);
    } else {
        return;
    }
    headerValues.setValue(u"*MOD_NAME", name);
    headerValues.setValue(u"*NC_IDX", qx::toString(index));
}

} // namespace travon
