// The arithmetic, minimum/maximum, bit, rounding and one-operand rows of the operator factory.
#include "qxScriptOps.h"

namespace qx::script {

namespace {

// Any functor template fits F, whatever its number of type parameters. The tag's value is never
// read; only its nested type matters, and it becomes T.
template <template <class...> class F>
statement* binary(const std::vector<qx::string>& params, int parseFlag, auto tag) {
    using T = typename decltype(tag)::type;
    // Only T is given, so the functor's defaults fill in the rest: addfunc<T> takes and returns T,
    // while roundfunc<T> still takes an int as its second operand.
    return binaryoperation<F<T>>::createFrom(params, parseFlag);
}

template <template <class...> class F>
statement* unary(const std::vector<qx::string>& params, int parseFlag, auto tag) {
    using T = typename decltype(tag)::type;
    return unaryoperation<F<T>>::createFrom(params, parseFlag);
}

} // namespace

statement* createArithmeticOperation(opRow row, int type, const std::vector<qx::string>& params, int parseFlag) {
    switch (row) {
    case opRow::add:
        // Only this row lists strings, because addfunc has a branch that joins texts. Integers
        // wrap at their own width, so ushort 65535 + 1 gives 0.
        return withScriptType<typeShort, typeInt, typeLong, typeUshort, typeUint, typeUlong, typeFloat, typeDouble, typeString>(type, [&](auto t) { return binary<qx::addfunc>(params, parseFlag, t); });
    case opRow::subtract:
        return withScriptType<typeShort, typeInt, typeLong, typeUshort, typeUint, typeUlong, typeFloat, typeDouble>(type, [&](auto t) { return binary<qx::subtractfunc>(params, parseFlag, t); });
    case opRow::multiply:
        return withScriptType<typeShort, typeInt, typeLong, typeUshort, typeUint, typeUlong, typeFloat, typeDouble>(type, [&](auto t) { return binary<qx::multiplyfunc>(params, parseFlag, t); });
    case opRow::divide:
        // Integer quotients drop the fraction, so -7 / 2 gives -3. A zero divisor throws
        // domainError for integers only; float and double follow floating-point division.
        return withScriptType<typeShort, typeInt, typeLong, typeUshort, typeUint, typeUlong, typeFloat, typeDouble>(type, [&](auto t) { return binary<qx::dividefunc>(params, parseFlag, t); });
    case opRow::maxof:
        return withScriptType<typeShort, typeInt, typeLong, typeUshort, typeUint, typeUlong, typeFloat, typeDouble>(type, [&](auto t) { return binary<qx::maxoffunc>(params, parseFlag, t); });
    case opRow::minof:
        // The first operand stays unless the second is smaller, so operand order matters with a
        // NaN: (NaN, 1) gives NaN, (1, NaN) gives 1.
        return withScriptType<typeShort, typeInt, typeLong, typeUshort, typeUint, typeUlong, typeFloat, typeDouble>(type, [&](auto t) { return binary<qx::minoffunc>(params, parseFlag, t); });
    case opRow::bitAnd:
        // Integers only, since the functor works on 32 unsigned bits and a fraction would be lost
        // on the way.
        return withScriptType<typeShort, typeInt, typeLong, typeUshort, typeUint, typeUlong>(type, [&](auto t) { return binary<qx::bitandfunc>(params, parseFlag, t); });
    case opRow::bitOr:
        return withScriptType<typeShort, typeInt, typeLong, typeUshort, typeUint, typeUlong>(type, [&](auto t) { return binary<qx::bitorfunc>(params, parseFlag, t); });
    case opRow::round:
        // The type selects the value operand and the result; the place count does not take part in
        // the choice.
        return withScriptType<typeFloat, typeDouble>(type, [&](auto t) { return binary<qx::roundfunc>(params, parseFlag, t); });
    case opRow::cutoff:
        return withScriptType<typeFloat, typeDouble>(type, [&](auto t) { return binary<qx::cutofffunc>(params, parseFlag, t); });
    case opRow::minus:
        // Unsigned types are left out. The smallest short, -32768, wraps back to itself when
        // negated.
        return withScriptType<typeShort, typeInt, typeLong, typeFloat, typeDouble>(type, [&](auto t) { return unary<qx::minusfunc>(params, parseFlag, t); });
    // The wider result leaves room for short -32768, which gives 32768. The smallest long has no
    // positive counterpart and comes back unchanged.
    case opRow::abs:
        // short and int are read as a 32-bit long and give a long.
        if (type == typeShort || type == typeInt || type == typeLong)
            return unaryoperation<qx::absfunc<qx::long32>>::createFrom(params, parseFlag);
        return withScriptType<typeFloat, typeDouble>(type, [&](auto t) { return unary<qx::absfunc>(params, parseFlag, t); });
    default:
        // A row without a case gives null before type or params are looked at.
        return nullptr;
    }
}

} // namespace qx::script
