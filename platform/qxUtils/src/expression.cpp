// qx::expression over muparser. Only the built-in functions and constants are known: an
// expression cannot reach variables or anything else of the process.
#include "qx/expression.h"
#include <cmath>
#include <muParser.h>

namespace qx {

expression::expression(const qx::string& text) {
    std::string utf8;
    try {
        utf8 = text.toUtf8();
    } catch (...) {
        mError = u"the text is not valid UTF-16";
        return;
    }
    try {
        // Setting up a parser (its operators and functions) costs far more than one
        // evaluation; each thread keeps one and gives it each new text.
        thread_local mu::Parser parser;
        parser.SetExpr(utf8);
        double v = parser.Eval();
        if (parser.GetNumResults() != 1) {
            mError = u"the text holds more than one expression";
            return;
        }
        if (!std::isfinite(v)) {
            mError = u"the result is not a finite number";
            return;
        }
        mResult = v;
        mValid = true;
    } catch (const mu::Parser::exception_type& e) {
        mError = qx::string::fromCp1252(e.GetMsg());
    }
}

expression::~expression() = default;

} // namespace qx
