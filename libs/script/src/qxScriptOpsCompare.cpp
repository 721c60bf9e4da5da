// The equality and order rows of the operator factory.
#include "qxScriptOps.h"

namespace qx::script {

namespace {

// When T is a string, F<T, T> is the specialization that takes generic values and converts them
// itself, throwing notConvertible on failure; other types arrive as two plain T values. The result
// is bool either way.
template <template <class...> class F>
statement* compare(const std::vector<qx::string>& params, int parseFlag, auto tag) {
    using T = typename decltype(tag)::type;
    return binaryoperation<F<T, T>>::createFrom(params, parseFlag);
}

} // namespace

statement* createComparisonOperation(opRow row, int type, const std::vector<qx::string>& params, int parseFlag) {
    switch (row) {
    case opRow::isequal:
        // References are compared by address through a functor that is no template over T, so they
        // are handled ahead of the type list. An operand that does not convert throws instead of
        // counting as unequal.
        if (type == typeUnknownptr) return binaryoperation<eqfuncIfPointer>::createFrom(params, parseFlag);
        return withScriptType<typeBool, typeShort, typeInt, typeLong, typeUshort, typeUint, typeUlong, typeFloat, typeDouble, typeString, typeDate, typeTime, typeTimestamp>(
            type, [&](auto t) { return compare<qx::eqfunc>(params, parseFlag, t); });
    case opRow::isnotequal:
        if (type == typeUnknownptr) return binaryoperation<neqfuncIfPointer>::createFrom(params, parseFlag);
        // neqfunc negates eqfunc, so the two rows must keep the same type list to stay exact
        // opposites. A NaN is unequal even to itself.
        return withScriptType<typeBool, typeShort, typeInt, typeLong, typeUshort, typeUint, typeUlong, typeFloat, typeDouble, typeString, typeDate, typeTime, typeTimestamp>(
            type, [&](auto t) { return compare<qx::neqfunc>(params, parseFlag, t); });
    case opRow::issmaller:
        // Bool and host-object references have equality but no order, so they are missing from
        // this row and the three below.
        return withScriptType<typeShort, typeInt, typeLong, typeUshort, typeUint, typeUlong, typeFloat, typeDouble, typeString, typeDate, typeTime, typeTimestamp>(
            type, [&](auto t) { return compare<qx::smfunc>(params, parseFlag, t); });
    case opRow::issmallerorequal:
        return withScriptType<typeShort, typeInt, typeLong, typeUshort, typeUint, typeUlong, typeFloat, typeDouble, typeString, typeDate, typeTime, typeTimestamp>(
            type, [&](auto t) { return compare<qx::smeqfunc>(params, parseFlag, t); });
    case opRow::isbigger:
        // For dates, times and time stamps, bigger means neither less nor equal. Numbers use >
        // directly, so a NaN operand gives false.
        return withScriptType<typeShort, typeInt, typeLong, typeUshort, typeUint, typeUlong, typeFloat, typeDouble, typeString, typeDate, typeTime, typeTimestamp>(
            type, [&](auto t) { return compare<qx::gtfunc>(params, parseFlag, t); });
    case opRow::isbiggerorequal:
        // Strings go by code units, then length: "abc" against "ab" gives true, as does "ab"
        // against "ab".
        return withScriptType<typeShort, typeInt, typeLong, typeUshort, typeUint, typeUlong, typeFloat, typeDouble, typeString, typeDate, typeTime, typeTimestamp>(
            type, [&](auto t) { return compare<qx::gteqfunc>(params, parseFlag, t); });
    default:
        return nullptr;
    }
}

} // namespace qx::script
