// Conditions on values: a small text language, parsed once and tested many times.
//
//   condition := or-term
//   or-term   := and-term { ("or" | "||") and-term }
//   and-term  := unary { ("and" | "&&") unary }
//   unary     := ("not" | "!") unary | "(" condition ")" | test
//   test      := op literal             op: "<" "<=" ">" ">=" "=" "==" "!=" "<>"
//              | "in" "(" literal { "," literal } ")"
//              | "like" literal          pattern with "*" (any run) and "?" (one character)
//              | "empty" | "notempty"
//   literal   := "quoted text" (\" and \\ inside) | a bare word (a number when it reads as one)
//
// Keywords are matched in any case. A numeric literal compares numerically with a value that
// converts to a number (with a float value, as the float the literal reads as); any other
// literal compares with the value's text, code unit by code unit. A value without a number or
// text form (or an empty value) fails every comparison;
// "empty" holds for an empty value and for an empty text.
#pragma once
#include "qx/qxUtilsApi.h"
#include <memory>
#include "qx/genericValue.h"
#include "qx/string.h"

namespace qx::conditions {

class QXUTILS_API condition {
public:
    virtual ~condition();
    virtual bool test(const qx::genericValue& value) const;

    // A new condition owned by the caller, or null when the text is not a valid condition.
    static condition* parse(const qx::string& text);

    // The text the condition was parsed from.
    const qx::string& text() const { return mText; }

    condition(const condition&) = delete;
    condition& operator=(const condition&) = delete;

    struct node;

private:
    condition(const qx::string& text, std::unique_ptr<node> root);

    qx::string mText;
    std::unique_ptr<node> mRoot;
};

} // namespace qx::conditions
