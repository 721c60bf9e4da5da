// The time module: three fixed times of day and the parts of a time of day.
#include <cstdint>
#include "qx/datetime.h"
#include "qxScriptModuleBase.h"

namespace qx::script {

// daystart(), lunchtime(), midnight(): parameters are ignored.
class staticTime : public scriptbasestatement {
public:
    using timeFunction = qx::time (*)();
    static statement* createFrom(timeFunction fn) { return new staticTime(fn); }

    statement* clone() const override { return new staticTime(*this); }

    void execute(codecontext&, qx::genericValue& result) const override {
        if (!result.setValue(mFunction())) throw false;
    }

private:
    explicit staticTime(timeFunction fn) : mFunction(fn) {}
    staticTime(const staticTime&) = default;
    timeFunction mFunction;
};

// time_hour(t) ... time_secondofday(t): one part of a time as int.
class infoOfTime : public builtin::unaryStatement {
public:
    enum infoType : int { hour = 0, minute = 1, second = 2, minuteOfDay = 4, secondOfDay = 5 };

    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag, int info) {
        return withOperand(new infoOfTime(info), params, parseFlag, u"infoOfTime::createFrom: number of parameters < 1",
                           u"infoOfTime::createFrom: error parsing \"%s\"");
    }

    statement* clone() const override { return new infoOfTime(*this); }

    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::time t;
        if (!builtin::readOperand(mOperand, context, t)) execError(this, u"Missing or invalid time-provider");
        int32_t value = 0;
        switch (mInfo) {
        case hour: value = t.hour(); break;
        case minute: value = t.minute(); break;
        case second: value = t.second(); break;
        case minuteOfDay: value = t.minuteOfDay(); break;
        default: value = t.secondOfDay(); break;
        }
        if (!result.setValue(value)) throw false;
    }

private:
    explicit infoOfTime(int info) : mInfo(info) {}
    infoOfTime(const infoOfTime& o) : unaryStatement(o), mInfo(o.mInfo) {}
    int mInfo;
};

statement* createScriptTime(const qx::string& name, const std::vector<qx::string>&,
                            const std::vector<qx::string>& params, int parseFlag) {
    if (name == u"daystart") return staticTime::createFrom(&qx::time::daystart);
    if (name == u"lunchtime") return staticTime::createFrom(&qx::time::lunchtime);
    if (name == u"midnight") return staticTime::createFrom(&qx::time::midnight);
    static constexpr std::pair<std::u16string_view, int> infos[] = {{u"time_hour", infoOfTime::hour},
                                                                     {u"time_minute", infoOfTime::minute},
                                                                     {u"time_second", infoOfTime::second},
                                                                     {u"time_minuteofday", infoOfTime::minuteOfDay},
                                                                     {u"time_secondofday", infoOfTime::secondOfDay}};
    for (const auto& [infoName, info] : infos)
        if (name == infoName) return infoOfTime::createFrom(params, parseFlag, info);
    return nullptr;
}

} // namespace qx::script
