// Where in the parser's text a failure lies. Each nesting level of a parse keeps the text it
// works on and the copies it makes of parts of it (the text without line ends, the parameter
// texts); a place seen at any level is traced back through those copies to the text the
// outermost parse was handed, and told as line and column there.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>
#include "qxScript/qxScript.h"

namespace qx::script::parseplace {

using text16 = std::u16string_view;

// One level of a running parse, as it stands while a deeper level or a factory runs.
struct level {
    text16 text;                      // as handed to this level
    const qx::string* spare = nullptr;  // the statement without line ends, when one was made
    text16 spareFrom;                 // the part of text that copy was made from
    text16 head;                      // the statement's name as written, before "("
    std::vector<qx::string> params;   // the statement's parameter texts (copies) ...
    std::vector<text16> origins;      // ... and where each stands in the statement
};

// Levels count from 1, the outermost parse; a parse nests at most `deepest` levels.
level& levelAt(int nesting);

// A part of the outermost text: [begin, end).
struct span {
    text16 root;
    size_t begin = 0, end = 0;
};

// The part [p, p + n) as seen at that nesting level (in its text or in one of the copies of
// the levels around it), in the outermost text. A part in a text made elsewhere (a module's
// own) stands for the whole text of the innermost level that holds it.
span toRoot(int nesting, const char16_t* p, size_t n);

// The exception that names the place: line, column and the part's first line, shortened.
parseLocationException located(const span& where, const qx::string& reason);

// Failures that leave no exception behind: a text without statement (null) and a module's
// diagnostic before the thrown false. Whoever turns one into an error takes the last one noted
// after `since` (a count taken before the parse that may note it).
uint64_t noteCount();
void noteNoStatement(const span& where, const char16_t* reason);
void noteDiagnostic(const qx::string& text);
// A parse level that succeeds has settled what its own parses noted.
void settle();
// Null when nothing unsettled was noted after since.
const span* noStatementSince(uint64_t since, const char16_t*& reason);
const qx::string* diagnosticSince(uint64_t since);

// The reasons.
inline constexpr const char16_t* kExpectStatement =
    u"expected a statement, a name with its parameters in brackets such as add<int>(\"1\", \"2\")";
inline constexpr const char16_t* kExpectOperand =
    u"expected an operand: a text in double quotes, a statement or a variable's name";

} // namespace qx::script::parseplace
