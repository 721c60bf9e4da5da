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
class anglefunc : public builtin::unaryStatement {
public:
    using angleMaker = qx::angle (*)(double);

    static statement* createFrom(const std::vector<qx::string>& types, const std::vector<qx::string>& params,
                                 int parseFlag, realFunction fn) {
        if (types.empty()) creationFailure(u"anglefunc::createFrom: missing datatype");
        auto* s = new anglefunc(isDegree(types) ? &qx::angle::fromDegree : &qx::angle::fromRadians, fn);
        return withOperand(s, params, parseFlag, u"anglefunc::createFrom: number of parameters < 1",
                           u"anglefunc::createFrom: error parsing \"%s\"");
    }

    statement* clone() const override { return new anglefunc(*this); }

    void execute(codecontext& context, qx::genericValue& result) const override {
        double x = 0;
        if (!builtin::readOperand(mOperand, context, x)) execError(this, u"Angle not given");
        result.set(mFunction(mMaker(x).radians()));
    }

private:
    anglefunc(angleMaker maker, realFunction fn) : mMaker(maker), mFunction(fn) {}
    anglefunc(const anglefunc& o) : unaryStatement(o), mMaker(o.mMaker), mFunction(o.mFunction) {}

    angleMaker mMaker;
    realFunction mFunction;
};

// asin<unit>(value), acos<unit>(value), atan<unit>(value): the angle in that unit.
class angleinvfunc : public builtin::unaryStatement {
public:
    using angleReader = double (qx::angle::*)() const;

    static statement* createFrom(const std::vector<qx::string>& types, const std::vector<qx::string>& params,
                                 int parseFlag, realFunction fn) {
        if (types.empty()) creationFailure(u"angleinvfunc::createFrom: missing datatype");
        auto* s = new angleinvfunc(isDegree(types) ? &qx::angle::degree : &qx::angle::radians, fn);
        return withOperand(s, params, parseFlag, u"anglefunc::createFrom: number of parameters < 1",
                           u"anglefunc::createFrom: error parsing \"%s\"");
    }

    statement* clone() const override { return new angleinvfunc(*this); }

    void execute(codecontext& context, qx::genericValue& result) const override {
        double v = 0;
        if (!builtin::readOperand(mOperand, context, v)) execError(this, u"Value not given");
        const qx::angle a = qx::angle::fromRadians(mFunction(v));
        result.set((a.*mReader)());
    }

private:
    angleinvfunc(angleReader reader, realFunction fn) : mReader(reader), mFunction(fn) {}
    angleinvfunc(const angleinvfunc& o) : unaryStatement(o), mReader(o.mReader), mFunction(o.mFunction) {}

    angleReader mReader;
    realFunction mFunction;
};

// dbleq(val1, val2, tol): equal within the tolerance.
class dbleq : public namedFunction<dbleq> {
public:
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
        result.set(std::fmod(a, b));
    }
};

// sqrt(val): NaN for a negative value, which is no error.
class sqrt : public namedFunction<sqrt> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        double v = 0;
        if (!getParamValueAs(u"val", context, v)) execError(this, u"Error retrieving value");
        result.set(std::sqrt(v));
    }
};

statement* createScriptMath(const qx::string& name, const std::vector<qx::string>& types,
                            const std::vector<qx::string>& params, int parseFlag) {
    const realFunction sinF = [](double x) { return std::sin(x); };
    const realFunction cosF = [](double x) { return std::cos(x); };
    const realFunction tanF = [](double x) { return std::tan(x); };
    const realFunction asinF = [](double x) { return std::asin(x); };
    const realFunction acosF = [](double x) { return std::acos(x); };
    const realFunction atanF = [](double x) { return std::atan(x); };
    if (name == u"sin") return anglefunc::createFrom(types, params, parseFlag, sinF);
    if (name == u"asin") return angleinvfunc::createFrom(types, params, parseFlag, asinF);
    if (name == u"cos") return anglefunc::createFrom(types, params, parseFlag, cosF);
    if (name == u"acos") return angleinvfunc::createFrom(types, params, parseFlag, acosF);
    if (name == u"tan") return anglefunc::createFrom(types, params, parseFlag, tanF);
    if (name == u"atan") return angleinvfunc::createFrom(types, params, parseFlag, atanF);
    if (name == u"dbleq") return dbleq::make(params, parseFlag, u"dbleq", u"val1", true, u"val2", true, u"tol", true);
    if (name == u"mod") return mod::make(params, parseFlag, u"mod", u"val1", true, u"val2", true);
    if (name == u"sqrt") return sqrt::make(params, parseFlag, u"sqrt", u"val", true);
    return nullptr;
}

} // namespace qx::script
