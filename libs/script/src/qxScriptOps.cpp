// The operator module: the factory that picks an operator statement by name and type, and the
// logical and/or.
#include "qxScriptOps.h"
#include <string_view>
#include "qxScriptDate.h"
#include "qxScriptFactories.h"

namespace qx::script {

// ---------------------------------------------------------------------------------------------
// and, or

void logicaloperation::parseOperands(const std::vector<qx::string>& params, int parseFlag,
                                     qx::formatString<const char16_t*> parseFailFormat, const char16_t* countFailText) {
    // With the room reserved, emplace_back need not reallocate while it holds a raw provider, so a
    // failed allocation cannot lose one.
    mOperands.reserve(params.size());
    for (const qx::string& text : params)
        mOperands.emplace_back(opsimpl::operandFrom(text, parseFlag, parseFailFormat));
    // Checked after the texts are parsed, so a single text that does not parse is reported as a
    // parsing error and not as a wrong count.
    if (params.size() < 2) {
        creationFailure(u"%s", countFailText);
    }
}

void logicaloperation::execute(codecontext& context, qx::genericValue& result) const {
    // Starts as the answer for the case that no operand decides: true for and, false for or.
    bool answer = !mDeciding;
    for (const operand& operand : mOperands) {
        if (!operand) execError(this, u"error retrieving operand (1)");
        qx::genericValue value;
        // Operands are evaluated as the loop reaches them, so a faulty one behind the deciding
        // operand goes unnoticed.
        if (!operand->getValue(context, value)) execError(this, u"error retrieving operand (2)");
        bool condition = false;
        bool converted = false;
        // A conversion that throws counts like one that returns false, so both give the same
        // message.
        try {
            converted = value.getValue(condition);
        } catch (...) {
            converted = false;
        }
        if (!converted) execError(this, u"unable to convert condition to bool");
        // For or with the operands false, true, x: mDeciding is true, the first does not match,
        // the second does. The answer becomes true and x is not evaluated.
        if (condition == mDeciding) {
            answer = mDeciding;
            break;
        }
    }
    result.set(answer);
}

statement* _and::createFrom(const std::vector<qx::string>& params, int parseFlag) {
    qx::autoPtr<_and> s(new _and);
    s->parseOperands(params, parseFlag, u"and::createFrom: error parsing %s",
                     u"and::createFrom: invalid number of parameters");
    return s.release();
}

statement* _or::createFrom(const std::vector<qx::string>& params, int parseFlag) {
    qx::autoPtr<_or> s(new _or);
    s->parseOperands(params, parseFlag, u"or::createFrom: error parsing %s",
                     u"or::createFrom: invalid number of parameters");
    return s.release();
}

// ---------------------------------------------------------------------------------------------
// The factory

namespace {

struct rowName {
    std::u16string_view name;  // compared by length first: the parser asks for every name
    opRow row;
};

// In the order the names are tested; "-" is decided by the parameter count.
constexpr rowName kRows[] = {
    {u"add", opRow::add},
    {u"+", opRow::add},
    {u"subtract", opRow::subtract},
    {u"multiply", opRow::multiply},
    {u"*", opRow::multiply},
    {u"divide", opRow::divide},
    {u"/", opRow::divide},
    {u"maxof", opRow::maxof},
    {u"minof", opRow::minof},
    {u"bitand", opRow::bitAnd},
    {u"bitor", opRow::bitOr},
    {u"round", opRow::round},
    {u"cutoff", opRow::cutoff},
    {u"isequal", opRow::isequal},
    {u"==", opRow::isequal},
    {u"isnotequal", opRow::isnotequal},
    {u"!=", opRow::isnotequal},
    {u"issmaller", opRow::issmaller},
    {u"<", opRow::issmaller},
    {u"issmallerorequal", opRow::issmallerorequal},
    {u"<=", opRow::issmallerorequal},
    {u"isbigger", opRow::isbigger},
    {u">", opRow::isbigger},
    {u"isbiggerorequal", opRow::isbiggerorequal},
    {u">=", opRow::isbiggerorequal},
    {u"minus", opRow::minus},
    {u"abs", opRow::abs},
    {u"not", opRow::logicalNot},
    {u"!", opRow::logicalNot},
    {u"and", opRow::logicalAnd},
    {u"&&", opRow::logicalAnd},
    {u"or", opRow::logicalOr},
    {u"||", opRow::logicalOr},
};

// Translates a name into its row and leaves row unset when it returns false. Names must match
// exactly, including case.
bool findRow(const qx::string& text, size_t paramCount, opRow& row) {
    const std::u16string_view name(text);
    if (name == u"-") {
        // Two operands make "-" a subtraction, one makes it a sign change. With any other count it
        // is treated as no operator at all.
        if (paramCount == 2) row = opRow::subtract;
        else if (paramCount == 1) row = opRow::minus;
        else return false;
        return true;
    }
    for (const rowName& r : kRows) {
        if (name == r.name) {
            row = r.row;
            return true;
        }
    }
    return false;
}

} // namespace

// Null tells the caller that no statement was made, as for a name that is not in the table; a
// creationFailure means the name is an operator but its use is wrong.
statement* createScriptOperation(const qx::string& name, const std::vector<qx::string>& types,
                                 const std::vector<qx::string>& params, int parseFlag) {
    opRow row;
    if (!findRow(name, params.size(), row)) return nullptr;

    // These rows work on truth values and need no datatype, so they are settled before types is
    // looked at.
    switch (row) {
    case opRow::logicalNot: return unaryoperation<qx::notfunc>::createFrom(params, parseFlag);
    case opRow::logicalAnd: return _and::createFrom(params, parseFlag);
    case opRow::logicalOr: return _or::createFrom(params, parseFlag);
    default: break;
    }

    if (types.empty()) creationFailure(u"createScriptOperation: missing datatype for %s", name.c_str());
    const int type = parseScriptType(types[0]);

    // Adding to and subtracting from a date has its own statement, which receives the whole type
    // list, not just the first entry. Other rows on dates go on to the general factories.
    if (type == typeDate && row == opRow::add) return dateCalculation::createFrom(types, params, parseFlag, dateCalculation::opAdd);
    if (type == typeDate && row == opRow::subtract) return dateCalculation::createFrom(types, params, parseFlag, dateCalculation::opSubtract);

    // Relies on the order of opRow: isequal (11) to isbiggerorequal (16) must stay together, with
    // no other kind of row in between.
    statement* made = row >= opRow::isequal && row <= opRow::isbiggerorequal
                          ? createComparisonOperation(row, type, params, parseFlag)
                          : createArithmeticOperation(row, type, params, parseFlag);
    // The range bitAnd (7) to cutoff (10) also depends on that order. For these rows an
    // unsupported type is an error that names it; for the others, such as multiply, the null goes
    // back to the caller.
    if (!made && row >= opRow::bitAnd && row <= opRow::cutoff) {
        creationFailure(u"createScriptOperation: invalid datatype %s for %s", types[0].c_str(), name.c_str());
    }
    return made;
}

} // namespace qx::script
