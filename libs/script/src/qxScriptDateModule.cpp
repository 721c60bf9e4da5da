// The date module (today, the fixed initial date, the parts of a date, two date texts) and
// the date calculation that the operator factory makes for additions to dates.
#include <cstdint>
#include "qx/datetime.h"
#include "qxScriptDate.h"
#include "qxScriptModuleBase.h"

namespace qx::script {

namespace {

// The three statements with a date operand read it through here. A false answer is not an error
// yet: each caller turns it into execError with its own text, so the result must be checked before
// out is used.
bool readDate(const operand& p, codecontext& context, qx::date& out) {
    return builtin::readOperand(p, context, out);
}

// The decimal digits of n, filled with leading zeros to width.
qx::string zeroFilled(uint32_t n, size_t width) {
    // The size test keeps width - digits.size() from wrapping around, as both are unsigned. 5 at
    // width 2 gives "05"; a number that is already longer, such as 12024 at width 4, is returned
    // uncut.
    qx::string digits = qx::toString(static_cast<unsigned long long>(n));
    if (digits.size() < width) digits.insert(0, width - digits.size(), u'0');
    return digits;
}

} // namespace

// today(), korvexinidate(): parameters are ignored.
class staticDate : public cloneable<staticDate> {
public:
    using dateFunction = qx::date (*)();
    // Only the function pointer is kept. The date is fetched on each execute, so a statement built
    // once still follows the calendar.
    static statement* createFrom(dateFunction fn) { return new staticDate(fn); }

    void execute(codecontext&, qx::genericValue& result) const override {
        bool stored = false;
        try {
            // stored stays false when either the date function or setValue throws, so an exception
            // and a refused value both end in the same thrown false below.
            stored = result.setValue(mFunction());
        } catch (...) {
        }
        // Reported as a failure of this statement without a detail text.
        if (!stored) throw false;
    }

private:
    explicit staticDate(dateFunction fn) : mFunction(fn) {}
    dateFunction mFunction;
};

// date_year(d) ... date_dayofweek(d): one part of a date as int.
class infoOfDate : public builtin::unaryStatement<infoOfDate> {
public:
    // The name table passes these numbers as its variant, and the switch in execute picks the part
    // by them. A new part needs an entry in all three places, otherwise it falls into the weekday
    // branch.
    enum infoType : int { year = 0, month = 1, dayOfMonth = 2, weekOfYear = 3, dayOfYear = 4, dayOfWeek = 5 };

    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag, int info) {
        return withOperand(new infoOfDate(info), params, parseFlag, u"infoOfDate::createFrom: number of parameters < 1",
                           u"infoOfDate::createFrom: error parsing \"%s\"");
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::date d;
        if (!readDate(mOperand, context, d)) execError(this, u"Missing or invalid date-provider");
        int32_t value = 0;
        switch (mInfo) {
        case year: value = d.year(); break;
        case month: value = static_cast<int32_t>(d.month()); break;
        case dayOfMonth: value = d.dayOfMonth(); break;
        case weekOfYear: value = d.weekOfYear(); break;
        case dayOfYear: value = d.dayOfYear(); break;
        // The weekday goes out one higher than the number of its enumerator, so an enumerator of 0
        // reaches the script as 1. The other parts are passed on unshifted.
        default: value = static_cast<int32_t>(d.dayOfWeek()) + 1; break;
        }
        if (!result.setValue(value)) throw false;
    }

private:
    explicit infoOfDate(int info) : mInfo(info) {}
    int mInfo;
};

// date_assybasedate(d): '2024-03-05'; date_aslocalestring(d): 05.03.2024.
class dateAsString : public builtin::unaryStatement<dateAsString> {
public:
    enum kind : int { databaseLiteral = 0, dayFirst = 1 };

    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag, int kind) {
        return withOperand(new dateAsString(kind), params, parseFlag,
                           u"dateAsString::createFrom: number of parameters < 1",
                           u"dateAsString::createFrom: error parsing \"%s\"");
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::date d;
        if (!readDate(mOperand, context, d)) execError(this, u"Missing or invalid date-provider");
        const qx::string y = zeroFilled(static_cast<uint32_t>(d.year()), 4);
        const qx::string m = zeroFilled(static_cast<uint32_t>(d.month()), 2);
        const qx::string day = zeroFilled(static_cast<uint32_t>(d.dayOfMonth()), 2);
        qx::string text;
        // The single quotes are part of the result. Any kind other than databaseLiteral takes the
        // day-first form.
        if (mKind == databaseLiteral) text = u"'" + y + u"-" + m + u"-" + day + u"'";
        else text = day + u"." + m + u"." + y;
        result.set(std::move(text));
    }

private:
    explicit dateAsString(int form) : mKind(form) {}
    int mKind;
};

// ---------------------------------------------------------------------------------------------
// dateCalculation

statement* dateCalculation::createFrom(const std::vector<qx::string>& types, const std::vector<qx::string>& params,
                                       int parseFlag, sign op) {
    // Both size checks must come before types[1], params[0] and params[1] are read below; they
    // rely on creationFailure leaving by a throw.
    if (params.size() < 2) creationFailure(u"dateCalculation::createFrom: number of parameters < 2");
    if (types.size() < 2) creationFailure(u"dateCalculation::createFrom: missing second datatype");
    static constexpr std::pair<std::u16string_view, int> units[] = {
        {u"days", inDays}, {u"workdays", inWorkdays}, {u"weeks", inWeeks}, {u"months", inMonths}, {u"years", inYears}};
    // The unit is compared in lower case, so "Days" and "DAYS" also match.
    const qx::string unit = types[1].lower();
    // 0 is free to mean "no unit matched" because calcType starts at 1.
    int calc = 0;
    for (const auto& [unitName, type] : units)
        if (unit == unitName) {
            calc = type;
            break;
        }
    if (calc == 0) {
        creationFailure(u"dateCalculation::createFrom: error parsing \"%s\"", types[1].c_str());
    }
    dateCalculation* s = new dateCalculation(op);
    s->mCalcType = calc;
    constexpr qx::formatString<const char16_t*> report = u"dateCalculation::createFrom: error parsing \"%s\"";
    s->mDate.reset(builtin::makeOperand(s, params[0], parseFlag, report));
    s->mQuantity.reset(builtin::makeOperand(s, params[1], parseFlag, report));
    // Other units ignore a third parameter. A workdays statement can be created, but execute then
    // refuses it as an unsupported calctype.
    if (calc == inWorkdays && params.size() >= 3) s->mThird.reset(builtin::makeOperand(s, params[2], parseFlag, report));
    return s;
}

// The quantity is evaluated first, then the unit is checked, then the date is read. If several are
// wrong, the script sees the message of the first in that order.
void dateCalculation::execute(codecontext& context, qx::genericValue& result) const {
    // The count is signed: subtracting -1 day adds one. Counts beyond the int range are
    // still taken as the unsigned numbers they are.
    int64_t count = 0;
    {
        qx::genericValue q;
        int32_t asInt = 0;
        uint32_t asUnsigned = 0;
        if (!mQuantity || !mQuantity->getValue(context, q) || q.isEmpty()) execError(this, u"unable to retrieve quantity");
        // The signed reading has to be tried first so that negative counts keep their sign.
        // 3000000000 does not fit an int and is taken by the unsigned attempt.
        if (q.getValue(asInt)) count = asInt;
        else if (q.getValue(asUnsigned)) count = asUnsigned;
        else execError(this, u"unable to retrieve quantity");
    }
    // This lets units 1 to 4 through and stops inWorkdays, which is 5. The switch below depends on
    // it, since its default branch counts days.
    if (mCalcType < inYears || mCalcType > inDays) execError(this, u"unsupported calctype");
    qx::date d;
    if (!readDate(mDate, context, d)) execError(this, u"unable to retrieve date");

    bool add = mOperation == opAdd;
    // A negative count flips the direction and becomes positive, because the steps are built from
    // an unsigned number. Subtracting -1 day: add goes from false to true, count becomes 1, and d
    // += days(1) runs.
    if (count < 0) {
        add = !add;
        // The 64-bit type matters here: negating -2147483648 would overflow an int, while
        // 2147483648 fits both int64_t and the uint32_t below.
        count = -count;
    }
    const uint32_t n = static_cast<uint32_t>(count);
    auto apply = [&](const qx::date_duration& step) {
        if (add) d += step;
        else d -= step;
    };
    switch (mCalcType) {
    case inYears: apply(qx::years(n)); break;
    case inMonths: apply(qx::months(n)); break;
    case inWeeks: apply(qx::weeks(n)); break;
    default: apply(qx::days(n)); break;
    }
    result.set(d);
}

// ---------------------------------------------------------------------------------------------

namespace {

// The date function is a template argument, so each one gets its own factory with the signature
// the name table asks for, and no variant is needed.
template <qx::date (*F)()>
statement* fixedDate(const builtin::moduleName&, const std::vector<qx::string>&, const std::vector<qx::string>&, int) {
    return staticDate::createFrom(F);
}

// One factory serves all date parts; the variant of the matched table entry tells which part the
// new statement gives.
statement* datePart(const builtin::moduleName& e, const std::vector<qx::string>&, const std::vector<qx::string>& params,
                    int parseFlag) {
    return infoOfDate::createFrom(params, parseFlag, e.variant);
}

statement* dateText(const builtin::moduleName& e, const std::vector<qx::string>&, const std::vector<qx::string>& params,
                    int parseFlag) {
    return dateAsString::createFrom(params, parseFlag, e.variant);
}

// The module's names: name, factory and the part or text form of a date each gives.
constexpr builtin::moduleName kNames[] = {
    {u"today", &fixedDate<&qx::date::today>},
    {u"korvexinidate", &fixedDate<&qx::date::korvexIniDate>},
    {u"date_year", &datePart, nullptr, {}, infoOfDate::year},
    {u"date_month", &datePart, nullptr, {}, infoOfDate::month},
    {u"date_dayofmonth", &datePart, nullptr, {}, infoOfDate::dayOfMonth},
    {u"date_weekofyear", &datePart, nullptr, {}, infoOfDate::weekOfYear},
    {u"date_dayofyear", &datePart, nullptr, {}, infoOfDate::dayOfYear},
    {u"date_dayofweek", &datePart, nullptr, {}, infoOfDate::dayOfWeek},
    {u"date_assybasedate", &dateText, nullptr, {}, dateAsString::databaseLiteral},
    {u"date_aslocalestring", &dateText, nullptr, {}, dateAsString::dayFirst},
};

} // namespace

// The factories in this table ignore types. dateCalculation has no name here, as it is reached
// through the operator factory instead.
statement* createScriptDate(const qx::string& name, const std::vector<qx::string>& types,
                            const std::vector<qx::string>& params, int parseFlag) {
    return builtin::createByName(kNames, name, types, params, parseFlag);
}

} // namespace qx::script
