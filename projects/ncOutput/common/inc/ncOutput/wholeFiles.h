// Files the NC outputs write, each replaced whole or not at all: a crash or a full disk never
// leaves a half-written file where a good one was. Both throw qx::writeFileException naming f.
#pragma once
#include "qx/config.h"
#include "qx/xml.h"

namespace ncout {

// The sections as the INI file f.
void writeIni(const qx::file& f, const qx::configStructure& s);
// The document as f, indented as the outputs write their XML.
void saveXml(const qx::refPtr<qx::xmlDocument>& doc, const qx::file& f);

} // namespace ncout
