// The NC information file ("qxNcInfo": date, fixture, blank, statistics, tools and parts of the
// run) and the part event script run for each of its parts.
#pragma once
#include "ncOutput/runView.h"
#include "qx/datetime.h"
#include "qx/messageTarget.h"
#include "qx/xml.h"

namespace ncout {

// The scale code of a factor: the overlay script "scaleFactorToScaleCode", else the factor.
double scaleCode(double factor);

// Appends file, fixture, blank, statistic, tools and parts to root.
void collectNcInfoData(const runView& run, const qx::refPtr<qx::xmlNode>& root, const qx::timestamp& now,
                       const qx::string& user);

// Writes "<output name>.xml" into the output folder, then runs "partnceventscript" once per
// part when it and "appconfigLoadPath" are set; script failures go to target.
void writeNcInfoAndRunPartScripts(const runView& run, qx::iMessageTarget* target);

} // namespace ncout
