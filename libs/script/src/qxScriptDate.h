// Date arithmetic statements, shared by the date module and the operator factory.
#pragma once
#include "qxScript/qxScript.h"
#include "qxScriptProviders.h"

namespace qx::script {

// A date plus or minus a count of years, months, weeks or days. Scripts write it as an
// addition or subtraction whose type arguments are the date type and the unit.
class dateCalculation : public cloneable<dateCalculation> {
public:
    enum calcType : int { inYears = 1, inMonths = 2, inWeeks = 3, inDays = 4, inWorkdays = 5 };
    enum sign : int { opAdd = 1, opSubtract = 2 };

    // Adds or subtracts a count of units (second type argument) to or from a date.
    // Failures are reported through qx::assertMsg and end in the thrown false.
    static statement* createFrom(const std::vector<qx::string>& types, const std::vector<qx::string>& params,
                                 int parseFlag, sign op);

    void execute(codecontext& context, qx::genericValue& result) const override;

    int operation() const { return mOperation; }
    int unit() const { return mCalcType; }

private:
    explicit dateCalculation(sign op) : mOperation(op) {}

    sign mOperation;
    int mCalcType = inDays;
    operand mDate;
    operand mQuantity;
    // Kept for workdays only; no workday arithmetic exists, so it is never evaluated.
    operand mThird;
};

} // namespace qx::script
