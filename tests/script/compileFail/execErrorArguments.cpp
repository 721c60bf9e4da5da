// Run-time error texts of statements: each CASE must fail to compile, CASE 0 must compile.
#include "qxScript/qxScript.h"

using qx::script::statement;

void fails(const statement* s, const qx::exception* cause, const qx::string& text) {
    if (!s) statement::execError(s, cause, u"%s (%d)", text.c_str(), 1);
    if (!cause) statement::execError(s, u"%s", text.c_str());
    if (text.empty()) statement::execError(s, cause, nullptr);
#if CASE == 1
    statement::execError(s, cause, u"%s", text);       // a qx::string object for %s
#elif CASE == 2
    statement::execError(s, u"%d", text.c_str());      // a pointer for %d
#elif CASE == 3
    statement::execErrorDetail(s, u"%s %s", u"one");   // an argument missing
#endif
}
