// The XML files the NC outputs leave for others to read, each replaced whole or not at all: a
// crash or a full disk never leaves a half-written file where a good one was.
#pragma once
#include "qx/config.h"
#include "qx/xml.h"

namespace ncout {

// The document as f, indented as the outputs write their XML. Throws qx::writeFileException
// naming f.
void saveXml(const qx::refPtr<qx::xmlDocument>& doc, const qx::file& f);

// The calculation folder's small INI files ("parts", "plxlncs", "job.stat") are written in
// place: they are rewritten for every job, a rename per job costs more than the job's other
// work, and a calculation cut short by a crash is started afresh in a new folder anyway. In
// place, but in the folder as it was held from its check, never through a link of the name.
// Throws qx::writeFileException naming f.
void writeIni(const qx::file& f, const qx::configStructure& s);

} // namespace ncout
