// Date arithmetic statements, shared by the date module and the operator factory.
#pragma once
#include "qxScript/qxScript.h"

namespace qx::script {

// A date plus or minus a count of years, months, weeks or days. Scripts write it as an
// addition or subtraction whose type arguments are the date type and the unit.
class dateCalculation : public scriptbasestatement {
public:
    enum calcType : int { inYears = 1, inMonths = 2, inWeeks = 3, inDays = 4, inWorkdays = 5 };

    // operation 1 adds, 2 subtracts a count of units (second type argument) to or from a date.
    // Failures are reported through qx::assertMsg and end in the thrown false.
    static statement* createFrom(const std::vector<qx::string>& types, const std::vector<qx::string>& params,
                                 int parseFlag, int operation);

    statement* clone() const override;
    void execute(codecontext& context, qx::genericValue& result) const override;

    int operation() const { return mOperation; }
    int unit() const { return mCalcType; }

private:
    explicit dateCalculation(int operation) : mOperation(operation) {}
    dateCalculation(const dateCalculation& other);

    int mOperation;
    int mCalcType = inDays;
    qx::autoPtr<valueProvider> mDate;
    qx::autoPtr<valueProvider> mQuantity;
    // Kept for workdays only; no workday arithmetic exists, so it is never evaluated.
    qx::autoPtr<valueProvider> mThird;
};

} // namespace qx::script
