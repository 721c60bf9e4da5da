// Path statistics of one calculated NC job.
#pragma once
#include "qx/datetime.h"
#include "qx/string.h"
#include "qxMill/qxMillApi.h"

namespace qxmill {

class QXMILL_API jobStatistics {
public:
    jobStatistics() = default;
    // Lengths in mm, times in seconds at the job's own feeds.
    jobStatistics(double g0Length, double g0Seconds, double g1Length, double g1Seconds, int toolId)
        : mG0Length(g0Length), mG0Seconds(g0Seconds), mG1Length(g1Length), mG1Seconds(g1Seconds), mToolId(toolId) {}

    double G0Length() const { return mG0Length; }
    double G1Length() const { return mG1Length; }
    // Rapid-move time; a feed above 0 (mm/min) recomputes it from the length instead.
    qx::timeduration G0Time(double feed) const;
    // Cutting time; a strategy name is accepted for the callers' sake and changes nothing here.
    qx::timeduration G1Time(const qx::string& strategy) const;
    int toolID() const { return mToolId; }

private:
    double mG0Length = 0.0;
    double mG0Seconds = 0.0;
    double mG1Length = 0.0;
    double mG1Seconds = 0.0;
    int mToolId = 0;
};

} // namespace qxmill
