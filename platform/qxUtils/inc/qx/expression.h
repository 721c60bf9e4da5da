// Arithmetic expressions over numbers, evaluated once at construction.
//
// Syntax: numbers with "." as the decimal point and an optional exponent (1.5e-3);
// + - * / ^ (power), unary minus, parentheses; comparisons < > <= >= == != and && || giving
// 1 or 0; the conditional a ? b : c; the constants _pi and _e; the functions sin cos tan asin
// acos atan sinh cosh tanh log2 log10 log ln exp sqrt sign rint abs, and min max sum avg over
// any number of arguments. Names that are not functions or constants make the text invalid.
#pragma once
#include "qx/qxUtilsApi.h"
#include <memory>
#include "qx/string.h"

namespace qx {

class QXUTILS_API expression {
public:
    explicit expression(const qx::string& text);
    ~expression();
    expression(const expression&) = delete;
    expression& operator=(const expression&) = delete;

    // The text parsed and evaluated to a finite number, every step of it to a number.
    bool isValid() const { return mValid; }
    // 0 when not valid.
    double result() const { return mResult; }
    // Why the text is not valid; empty when it is.
    const qx::string& error() const { return mError; }

private:
    bool mValid = false;
    double mResult = 0.0;
    qx::string mError;
};

} // namespace qx
