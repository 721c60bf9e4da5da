// Arithmetic inside a line of text between two "%expr%" markers.
#pragma once
#include "qx/string.h"

namespace ncout {

// The first "%expr%...%expr%" pair becomes the value of the expression between the markers
// (qx::expression's syntax: numbers with "." as the decimal point, + - * / ^, parentheses,
// functions such as min, max, abs, sqrt). No pair, or an expression that is not valid: the
// text stays as it is. Later pairs are left alone.
void evaluateExpression(qx::string& text);

} // namespace ncout
