// Arithmetic inside a line of text between two "%expr%" markers.
#pragma once
#include <string>
#include <unordered_map>
#include "qx/string.h"

namespace ncout {

// The first "%expr%...%expr%" pair becomes the value of the expression between the markers
// (qx::expression's syntax: numbers with "." as the decimal point, + - * / ^, parentheses,
// functions such as min, max, abs, sqrt). No pair, or an expression that is not valid: the
// text stays as it is. Later pairs are left alone.
void evaluateExpression(qx::string& text);

// Each expression's value text (empty: not valid), so that a file repeating the same
// arithmetic on many lines parses it once.
using expressionResults = std::unordered_map<std::string, std::string>;

// The same on UTF-8 text.
void evaluateExpression(std::string& utf8, expressionResults& results);

} // namespace ncout
