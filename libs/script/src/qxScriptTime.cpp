// The time module: three fixed times of day and the parts of a time of day.
#include <cstdint>
#include "qx/datetime.h"
#include "qxScriptModuleBase.h"

namespace qx::script {

// daystart(), lunchtime(), midnight(): parameters are ignored.
class staticTime : public cloneable<staticTime> {
public:
    using timeFunction = qx::time (*)();
    // The function is stored, not called, so each execution asks it for the time anew.
    static statement* createFrom(timeFunction fn) { return new staticTime(fn); }

    // The context is not needed, since the value depends on nothing in the script. A refusal by
    // result is thrown as a bool.
    void execute(codecontext&, qx::genericValue& result) const override {
        if (!result.setValue(mFunction())) throw false;
    }

private:
    explicit staticTime(timeFunction fn) : mFunction(fn) {}
    // Called without a test, so it must not be null; fixedTime passes the address of a real
    // function.
    timeFunction mFunction;
};

// time_hour(t) ... time_secondofday(t): one part of a time as int.
class infoOfTime : public builtin::unaryStatement<infoOfTime> {
public:
    // These numbers travel as plain int through the variant of a kNames row to mInfo. Rows and
    // switch both use the enumerators, so they stay in step.
    enum infoType : int { hour = 0, minute = 1, second = 2, minuteOfDay = 4, secondOfDay = 5 };

    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag, int info) {
        return withOperand(new infoOfTime(info), params, parseFlag, u"infoOfTime::createFrom: number of parameters < 1",
                           u"infoOfTime::createFrom: error parsing \"%s\"");
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::time t;
        // The operand has to yield a time; when it does not, the statement fails instead of
        // reading a part from the default t.
        if (!builtin::readOperand(mOperand, context, t)) execError(this, u"Missing or invalid time-provider");
        int32_t value = 0;
        switch (mInfo) {
        case hour: value = t.hour(); break;
        case minute: value = t.minute(); break;
        case second: value = t.second(); break;
        case minuteOfDay: value = t.minuteOfDay(); break;
        // Takes secondOfDay and also any number without a case above. A new part therefore needs
        // its own case, or it would silently give the second of the day.
        default: value = t.secondOfDay(); break;
        }
        if (!result.setValue(value)) throw false;
    }

private:
    explicit infoOfTime(int info) : mInfo(info) {}
    int mInfo;
};

namespace {

// The time function is a template argument, so each of the three rows gets a factory of its own
// with the common signature and needs no variant. Parameters are not looked at, hence extra ones
// cause no error.
template <qx::time (*F)()>
statement* fixedTime(const builtin::moduleName&, const std::vector<qx::string>&, const std::vector<qx::string>&, int) {
    return staticTime::createFrom(F);
}

// One factory for all rows that read a part; the row's variant is the only difference between
// them.
statement* timePart(const builtin::moduleName& e, const std::vector<qx::string>&, const std::vector<qx::string>& params,
                    int parseFlag) {
    return infoOfTime::createFrom(params, parseFlag, e.variant);
}

// The module's names: name, factory and the part of a time each reads.
constexpr builtin::moduleName kNames[] = {
    {u"daystart", &fixedTime<&qx::time::daystart>},
    {u"lunchtime", &fixedTime<&qx::time::lunchtime>},
    {u"midnight", &fixedTime<&qx::time::midnight>},
    {u"time_hour", &timePart, nullptr, {}, infoOfTime::hour},
    {u"time_minute", &timePart, nullptr, {}, infoOfTime::minute},
    {u"time_second", &timePart, nullptr, {}, infoOfTime::second},
    {u"time_minuteofday", &timePart, nullptr, {}, infoOfTime::minuteOfDay},
    {u"time_secondofday", &timePart, nullptr, {}, infoOfTime::secondOfDay},
};

} // namespace

// The module's entry point; the rows of kNames decide which names it knows and how each is built.
statement* createScriptTime(const qx::string& name, const std::vector<qx::string>& types,
                            const std::vector<qx::string>& params, int parseFlag) {
    return builtin::createByName(kNames, name, types, params, parseFlag);
}

} // namespace qx::script
