// The condition module: conditions made from text and values tested against them.
#include "qx/conditions.h"
#include "qxScriptFactories.h"
#include "qxScriptModuleBase.h"
#include "qxScriptObject.h"

namespace qx::script {

using conditionPtr = qx::sharedPtr<qx::conditions::condition>;

// condition_create(string): a condition value; copies of it share the one condition.
class condition_create : public builtin::namedFunction<condition_create> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string text;
        if (!getParamValueAs(u"string", context, text)) execError(this, u"Error retrieving conditionstring");
        conditionPtr parsed(qx::conditions::condition::parse(text));
        if (!parsed) execError(this, u"Error parsing conditionstring");
        result.set(std::move(parsed));
    }
};

// condition_istrue(this, value): the condition's test of the value, as it comes.
class condition_istrue : public builtin::namedFunction<condition_istrue> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        conditionPtr condition;
        if (!getParamValueAs(u"this", context, condition) || !condition) execError(this, u"Error retrieving condition");
        qx::genericValue value;
        if (!getParamValue(u"value", context, value)) execError(this, u"Error retrieving value");
        const bool answer = condition->test(value);
        result.set(answer);
    }
};

namespace {

using builtin::named;

// The module's names: name, factory, and for named parameters the message name and rule.
constexpr builtin::moduleName kNames[] = {
    {u"condition_create", &named<condition_create>, u"condition_create", u"string"},
    {u"condition_istrue", &named<condition_istrue>, u"condition_istrue", u"this value"},
};

} // namespace

statement* createScriptCondition(const qx::string& name, const std::vector<qx::string>& types,
                                 const std::vector<qx::string>& params, int parseFlag) {
    return builtin::createByName(kNames, name, types, params, parseFlag);
}

} // namespace qx::script
