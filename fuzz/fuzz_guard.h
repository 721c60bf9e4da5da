// Inputs the fuzzers skip: statements that write or delete files, change the current folder,
// start programs or load libraries would act on the fuzzing machine; endless loops are a
// script's meaning, not a fault.
#pragma once
#include "qx/string.h"

namespace fuzzguard {

inline bool skipInput(const qx::string& text) {
    qx::string t(text);
    t.deleteAll(u" \t\r\n");  // the parser drops these from statement names too
    t.toLower();
    static const char16_t* const names[] = {u"file_copy", u"file_delete", u"file_appendtextline",
                                            u"directory_setcurrent", u"runexe", u"loaddll", u"while"};
    for (const char16_t* n : names)
        if (t.find(n) != qx::string::npos) return true;
    return false;
}

} // namespace fuzzguard
