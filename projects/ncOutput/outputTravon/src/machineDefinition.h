// The spindles' machine definitions: the templates' post-processor line pointed at the
// template folder, written into the working folder.
#pragma once
#include <vector>
#include "qx/file.h"
#include "qx/messageTarget.h"

namespace travon {

// Rewrites every post-processor line ("postprocessor" := "...\name.zva") to name the file of
// that name in templateFolder, dropping what followed it on the line. False when no line is one.
bool rewritePostprocessorLines(std::vector<qx::string>& lines, const qx::directory& templateFolder);

// Reads templateFolder/machineName.mdf (UTF-8, else Windows-1252; CR dropped) and writes the
// rewritten lines to workingFolder/machineName.mdf. Problems go to target as messages.
void prepareMachineDefinition(const qx::directory& templateFolder, const qx::string& machineName,
                              const qx::directory& workingFolder, qx::iMessageTarget* target);

} // namespace travon
