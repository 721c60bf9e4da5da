// The spindle record file "travon.cfg" of the calculation folder: one section per handed-over
// job with what the merge of the two spindles' NC files needs.
#pragma once
#include <vector>
#include "qx/config.h"

namespace travon {

inline constexpr const char16_t* spindleRecordFile = u"travon.cfg";

// Appends the job's record when its header values hold all of it (tool axis, id, cycle type,
// machine value, fixture slot); the file is written anew. An existing file that cannot be read
// throws: its earlier records must not be lost.
void recordSpindleData(const qx::configSet& headerValues, const qx::directory& calculationFolder);

// Every section of a CFG file in order, sections of the same name kept apart.
std::vector<std::pair<qx::string, qx::configSet>> readSections(const qx::file& cfg);

} // namespace travon
