// qx::expression over muparser. Only the built-in functions and constants are known: an
// expression cannot reach variables or anything else of the process.
#include "qx/expression.h"
#include <cfenv>
#include <cmath>
#include <muParser.h>

namespace qx {

namespace {

// The invalid-operation flag over one parse and evaluation, the caller's own flag put back
// after. muparser hands a step without a number result (sqrt(-1), 0/0, acos(2)) to min, max,
// sign and comparisons, which turn it into a number: max(0, sqrt(-1)) gave 0 while sqrt(-1)
// alone is not valid. Every such step raises the flag, also where muparser folds constants
// while it parses.
class invalidStepWatch {
public:
    invalidStepWatch() {
        std::fegetexceptflag(&mCaller, FE_INVALID);
        std::feclearexcept(FE_INVALID);
    }
    ~invalidStepWatch() { std::fesetexceptflag(&mCaller, FE_INVALID); }
    invalidStepWatch(const invalidStepWatch&) = delete;
    invalidStepWatch& operator=(const invalidStepWatch&) = delete;
    bool raised() const { return std::fetestexcept(FE_INVALID) != 0; }

private:
    std::fexcept_t mCaller;
};

} // namespace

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
        const invalidStepWatch watch;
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
        if (watch.raised()) {
            mError = u"a step of the text has no number result";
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
