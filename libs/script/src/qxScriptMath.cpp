// The math module: trigonometric functions and their inverses in degrees or radians, the
// comparison within a tolerance, the floating-point remainder and the square root.
#include <cmath>
#include "qx/system.h"
#include "qxScriptModuleBase.h"

namespace qx::script {

using builtin::namedFunction;

namespace {

using realFunction = double (*)(double);

// "deg" (any case) selects degrees; every other unit text radians.
bool isDegree(const std::vector<qx::string>& types) { return types[0].lower() == u"deg"; }

} // namespace

// sin<unit>(angle), cos<unit>(angle), tan<unit>(angle).
class anglefunc : public builtin::unaryStatement<anglefunc> {
public:
    using angleMaker = qx::angle (*)(double);

    // Picks the unit converter from the first type text and leaves the operand to withOperand.
    // Only the first parameter text is parsed, and further ones are ignored.
    static statement* createFrom(const std::vector<qx::string>& types, const std::vector<qx::string>& params,
                                 int parseFlag, realFunction fn) {
        // This has to come first, because isDegree reads types[0] without checking that it exists.
        if (types.empty()) creationFailure(u"anglefunc::createFrom: missing datatype");
        // The new statement is a raw pointer only until the next call: withOperand puts it under a
        // building guard at once, so a missing or unparsable operand destroys it.
        auto* s = new anglefunc(isDegree(types) ? &qx::angle::fromDegree : &qx::angle::fromRadians, fn);
        return withOperand(s, params, parseFlag, u"anglefunc::createFrom: number of parameters < 1",
                           u"anglefunc::createFrom: error parsing \"%s\"");
    }

    // The operand is read as a plain number, turned into an angle by the chosen converter and
    // passed to the function in radians. With degrees, sin of 30 becomes sin(0.5236), which is
    // about 0.5.
    void execute(codecontext& context, qx::genericValue& result) const override {
        double x = 0;
        if (!builtin::readOperand(mOperand, context, x)) execError(this, u"Angle not given");
        result.set(mFunction(mMaker(x).radians()));
    }

private:
    anglefunc(angleMaker maker, realFunction fn) : mMaker(maker), mFunction(fn) {}

    // Set once at creation, so execute never looks at the unit text again.
    angleMaker mMaker;
    realFunction mFunction;
};

// asin<unit>(value), acos<unit>(value), atan<unit>(value): the angle in that unit.
class angleinvfunc : public builtin::unaryStatement<angleinvfunc> {
public:
    using angleReader = double (qx::angle::*)() const;

    static statement* createFrom(const std::vector<qx::string>& types, const std::vector<qx::string>& params,
                                 int parseFlag, realFunction fn) {
        if (types.empty()) creationFailure(u"angleinvfunc::createFrom: missing datatype");
        // Here the unit decides how the result is read, not how the operand is taken, so the
        // choice is between two member functions of the angle.
        auto* s = new angleinvfunc(isDegree(types) ? &qx::angle::degree : &qx::angle::radians, fn);
        return withOperand(s, params, parseFlag, u"anglefunc::createFrom: number of parameters < 1",
                           u"anglefunc::createFrom: error parsing \"%s\"");
    }

    // Runs the opposite way to anglefunc: the function yields radians, which are wrapped as an
    // angle and read back in the chosen unit. For asin in degrees, 0.5 gives 0.5236 radians and
    // then about 30.
    void execute(codecontext& context, qx::genericValue& result) const override {
        double v = 0;
        if (!builtin::readOperand(mOperand, context, v)) execError(this, u"Value not given");
        // asin and acos return NaN for values outside -1 to 1; nothing here tests for that, so it
        // is not reported as an execution error.
        const qx::angle a = qx::angle::fromRadians(mFunction(v));
        result.set((a.*mReader)());
    }

private:
    angleinvfunc(angleReader reader, realFunction fn) : mReader(reader), mFunction(fn) {}

    angleReader mReader;
    realFunction mFunction;
};

// dbleq(val1, val2, tol): equal within the tolerance.
class dbleq : public namedFunction<dbleq> {
public:
    // The names read here must match the rule "val1 val2 tol" in kNames, which binds the texts by
    // position. The values are read in that order, so the first one that fails decides the
    // message.
    void execute(codecontext& context, qx::genericValue& result) const override {
        double a = 0, b = 0, tol = 0;
        if (!getParamValueAs(u"val1", context, a)) execError(this, u"Error retrieving value1");
        if (!getParamValueAs(u"val2", context, b)) execError(this, u"Error retrieving value2");
        if (!getParamValueAs(u"tol", context, tol)) execError(this, u"Error retrieving tolerance");
        result.set(qx::dblEq(a, b, tol));
    }
};

// mod(val1, val2): the remainder with the sign of val1; NaN for a zero divisor.
class mod : public namedFunction<mod> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        double a = 0, b = 0;
        if (!getParamValueAs(u"val1", context, a)) execError(this, u"Error retrieving value1");
        if (!getParamValueAs(u"val2", context, b)) execError(this, u"Error retrieving value2");
        // fmod cuts the quotient towards zero: -7 and 3 give -1, while 7 and -3 give 1.
        result.set(std::fmod(a, b));
    }
};

// sqrt(val): NaN for a negative value, which is no error.
class sqrt : public namedFunction<sqrt> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        double v = 0;
        if (!getParamValueAs(u"val", context, v)) execError(this, u"Error retrieving value");
        // The std:: is required, since plain sqrt names the enclosing class here.
        result.set(std::sqrt(v));
    }
};

namespace {

// The standard functions are overloaded for several floating types; these wrappers each supply one
// function of exactly the realFunction type, usable as a template argument.
double sinOf(double x) { return std::sin(x); }
double cosOf(double x) { return std::cos(x); }
double tanOf(double x) { return std::tan(x); }
double asinOf(double x) { return std::asin(x); }
double acosOf(double x) { return std::acos(x); }
double atanOf(double x) { return std::atan(x); }

// Taking the function as a template argument gives each table entry its own factory with the plain
// moduleName signature, without storing the function in the table.
template <class S, realFunction F>
statement* angle(const builtin::moduleName&, const std::vector<qx::string>& types,
                 const std::vector<qx::string>& params, int parseFlag) {
    return S::createFrom(types, params, parseFlag, F);
}

using builtin::named;

// The module's names: name, factory, and for named parameters the message name and rule.
constexpr builtin::moduleName kNames[] = {
    {u"sin", &angle<anglefunc, &sinOf>},
    {u"asin", &angle<angleinvfunc, &asinOf>},
    {u"cos", &angle<anglefunc, &cosOf>},
    {u"acos", &angle<angleinvfunc, &acosOf>},
    {u"tan", &angle<anglefunc, &tanOf>},
    {u"atan", &angle<angleinvfunc, &atanOf>},
    {u"dbleq", &named<dbleq>, u"dbleq", u"val1 val2 tol"},
    {u"mod", &named<mod>, u"mod", u"val1 val2"},
    {u"sqrt", &named<sqrt>, u"sqrt", u"val"},
};

} // namespace

// Names are compared exactly, so "Sin" finds nothing and yields null. The type texts matter only
// to the six angle entries; the factory named ignores them.
statement* createScriptMath(const qx::string& name, const std::vector<qx::string>& types,
                            const std::vector<qx::string>& params, int parseFlag) {
    return builtin::createByName(kNames, name, types, params, parseFlag);
}

} // namespace qx::script
