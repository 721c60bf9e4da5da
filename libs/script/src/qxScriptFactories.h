// The built-in module factories, in the order the parser asks them.
#pragma once
#include "qxScript/qxScript.h"

namespace qx::script {

// One signature for the whole list: a definition whose parameter types differ from these declares
// a separate overload, so a call through this header compiles but fails at link time.
#define QXSCRIPT_FACTORY(fn)                                                                    \
    statement* fn(const qx::string& name, const std::vector<qx::string>& types,               \
                    const std::vector<qx::string>& params, int parseFlag)

QXSCRIPT_FACTORY(createScriptColor);
QXSCRIPT_FACTORY(createScriptCondition);
QXSCRIPT_FACTORY(createScriptCrc);
QXSCRIPT_FACTORY(createScriptDate);
QXSCRIPT_FACTORY(createScriptDirectory);
// Hands the name to builtin::createByName with its own table, so another function beside loaddll
// and runexe needs a row there and no declaration here.
QXSCRIPT_FACTORY(createScriptExternalCode);
QXSCRIPT_FACTORY(createScriptFile);
QXSCRIPT_FACTORY(createScriptMath);
QXSCRIPT_FACTORY(createScriptObject);
QXSCRIPT_FACTORY(createScriptLocString);
QXSCRIPT_FACTORY(createScriptOperation);
QXSCRIPT_FACTORY(createScriptControl);
QXSCRIPT_FACTORY(createScriptSet);
QXSCRIPT_FACTORY(createScriptString);
QXSCRIPT_FACTORY(createScriptTime);
QXSCRIPT_FACTORY(createScriptVars);

#undef QXSCRIPT_FACTORY

} // namespace qx::script
