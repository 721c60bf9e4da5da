// Where a text that failed to parse goes wrong. Found on demand, after the failure: the text is
// parsed again quietly, and its error chain is followed down through the pieces and parameters
// the parser cut, to the part that could not be taken. Nothing is kept from one search to the
// next, and a parse that succeeds never comes here.
#pragma once
#include <string_view>
#include "qxScript/qxScript.h"

namespace qx::script::parseplace {

using text16 = std::u16string_view;

// A part of the searched text, [begin, end), and what was expected in its place.
struct spot {
    bool found = false;
    size_t begin = 0, end = 0;
    qx::string reason;
};

// The text as a statement (valueProvider::createFrom's operand, when operand is true), parsed
// with parseFlag; not found when it parses. A text without statement has its place too.
spot inText(text16 text, int parseFlag, bool operand = false);

// The place of the part [begin, end) of text, whose first line is firstLine: line, column and
// the part's first line, shortened.
parsePlace placeIn(text16 text, size_t begin, size_t end, const qx::string& reason, unsigned firstLine = 1);

} // namespace qx::script::parseplace
