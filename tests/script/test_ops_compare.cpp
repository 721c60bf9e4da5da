// Equality and order: all six relations per type and operand pair, code-unit order of strings,
// IEEE zeros and NaN, calendar values, host-object identity.
#include "test_ops_util.h"

using namespace opstest;

namespace {

// The six relations in this order; each letter T or F.
constexpr const char* kRelations[] = {"isequal", "isnotequal", "issmaller", "issmallerorequal", "isbigger",
                                      "isbiggerorequal"};
// The parser cuts type arguments at the first "<", so "<" and "<=" cannot carry one; the
// factory tests reach those two names directly.
constexpr const char* kSymbols[] = {"==", "!=", nullptr, nullptr, ">", ">="};

struct relationCase {
    const char* type;
    const char* a;
    const char* b;
    const char* expected;  // six letters, T or F, in the order of kRelations
};

std::string call(const char* op, const char* type, const char* a, const char* b) {
    return std::string(op) + "<" + type + ">(\"" + a + "\", \"" + b + "\")";
}

class hostObject : public qx::refObj, public qx::intrface::unknown {
public:
    unknown* queryInterface(const char*) override { return nullptr; }
};
using objectPtr = qx::intrface::interfaceptr<qx::intrface::unknown>;

} // namespace

TEST(OpsCompare, RelationsPerTypeAndOperands) {
    const relationCase cases[] = {
        {"int", "1", "1", "TFFTFT"},
        {"int", "-1", "1", "FTTTFF"},
        {"long", "-1", "1", "FTTTFF"},
        {"short", "-1", "1", "FTTTFF"},
        {"short", "3", "3.9", "TFFTFT"},  // both read as 16-bit values first
        {"ushort", "65535", "1", "FTFFTT"},
        {"uint", "4294967295", "1", "FTFFTT"},
        {"ulong", "4294967295", "1", "FTFFTT"},
        {"int", "-2147483648", "2147483647", "FTTTFF"},
        {"double", "0", "-0.0", "TFFTFT"},
        {"double", "-0.0", "0", "TFFTFT"},
        {"float", "0.1", "0.1", "TFFTFT"},
        {"double", "1e-300", "0", "FTFFTT"},
        {"double", "nan", "nan", "FTFFFF"},
        {"float", "nan", "1", "FTFFFF"},
        {"double", "1", "nan", "FTFFFF"},
        {"double", "-inf", "inf", "FTTTFF"},
        {"string", "abc", "abc", "TFFTFT"},
        {"string", "abc", "ABC", "FTFFTT"},
        {"string", "abc", "abc ", "FTTTFF"},
        {"string", "", "a", "FTTTFF"},
        {"string", "", "", "TFFTFT"},
        {"string", "ab", "abc", "FTTTFF"},
        {"string", "Z", "a", "FTTTFF"},
        {"string", "\xC3\xA9", "z", "FTFFTT"},                    // U+00E9 after U+007A: no locale
        {"string", "\xEF\xBD\x9E", "\xF0\x9F\x98\x80", "FTFFTT"},  // U+FF5E after U+1F600's 0xD83D
        {"date", "2024-01-02", "2024-01-10", "FTTTFF"},
        {"date", "2024-02-29", "2024-02-29", "TFFTFT"},
        {"date", "2025-01-01", "2024-12-31", "FTFFTT"},
        {"time", "12:00:00", "09:30:00", "FTFFTT"},
        {"time", "09:30:00", "09:30:00", "TFFTFT"},
        {"timestamp", "2024-01-01 10:00:00", "2024-01-01 10:00:00.001", "FTTTFF"},
        {"timestamp", "2024-01-01 10:00:00", "2024-01-01T10:00:00", "TFFTFT"},
    };
    for (const relationCase& c : cases) {
        for (int r = 0; r < 6; ++r) {
            const bool expected = c.expected[r] == 'T';
            for (const char* op : {kRelations[r], kSymbols[r]}) {
                if (!op) continue;
                const std::string text = call(op, c.type, c.a, c.b);
                SCOPED_TRACE(text);
                EXPECT_EQ(showRun(text), expected ? "bool:true" : "bool:false");
            }
        }
    }
}

TEST(OpsCompare, BoolEqualityAndComputedValues) {
    EXPECT_EQ(showRun(R"(isequal<bool>("true", "1"))"), "bool:true");
    EXPECT_EQ(showRun(R"(isequal<bool>("false", "TRUE"))"), "bool:false");
    EXPECT_EQ(showRun(R"(isnotequal<bool>("false", "true"))"), "bool:true");
    // 0.1 + 0.2 is not 0.3 in binary64.
    EXPECT_EQ(showRun(R"(isequal<double>(add<double>("0.1", "0.2"), "0.3"))"), "bool:false");
    // Values of another type are read as the operator's type.
    EXPECT_EQ(showRun(R"(isequal<string>(add<int>("1", "2"), "3"))"), "bool:true");
    EXPECT_EQ(showRun(R"(issmaller<int>(add<double>("1.5", "0"), "2"))"), "bool:true");
}

TEST(OpsCompare, OperandsThatDoNotConvertFail) {
    for (const char* text : {R"(isequal<int>("x", "1"))", R"(issmaller<date>("2024-13-01", "2024-01-01"))",
                             R"(isbigger<uint>("-1", "1"))", R"(isequal<unknownptr>("x", "y"))"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failureOf(text), execFailure(text, ""));
    }
    // An empty value is no text either, for the string functors too.
    EXPECT_EQ(failureOf(R"(createvar(e); issmaller<string>(e, "a"))"), execFailure(R"(issmaller<string>(e, "a"))", ""));
    EXPECT_EQ(failureOf(R"(createvar(e); isequal<string>("a", e))"), execFailure(R"(isequal<string>("a", e))", ""));
}

// Host-object references are equal when they name the same object; both empty is equal too.
TEST(OpsCompare, HostObjectsCompareByIdentity) {
    auto* first = new hostObject;
    auto* second = new hostObject;
    objectPtr a(first), b(second);
    scriptcontext run;
    run.setParameter(u"a", qx::genericValue(a));
    run.setParameter(u"a2", qx::genericValue(a));
    run.setParameter(u"b", qx::genericValue(b));
    run.setParameter(u"none", qx::genericValue(objectPtr()));
    run.setParameter(u"none2", qx::genericValue(objectPtr()));
    const int32_t refsBefore = first->refCount();

    struct idCase {
        const char* x;
        const char* y;
        bool equal;
    };
    const idCase cases[] = {
        {"a", "a2", true}, {"a", "b", false}, {"a", "none", false}, {"none", "a", false},
        {"none", "none2", true}, {"a", "nullref()", false}, {"nullref()", "none", true},
    };
    for (const idCase& c : cases) {
        for (const char* op : {"isequal", "=="}) {
            const std::string text = std::string(op) + "<unknownptr>(" + c.x + ", " + c.y + ")";
            SCOPED_TRACE(text);
            EXPECT_EQ(showRun(text, &run), c.equal ? "bool:true" : "bool:false");
        }
        for (const char* op : {"isnotequal", "!="}) {
            const std::string text = std::string(op) + "<unknownptr>(" + c.x + ", " + c.y + ")";
            SCOPED_TRACE(text);
            EXPECT_EQ(showRun(text, &run), c.equal ? "bool:false" : "bool:true");
        }
    }
    EXPECT_EQ(first->refCount(), refsBefore);  // the operator's copies are gone again
}

TEST(OpsCompare, ResultKeepsTheTypeItHolds) {
    EXPECT_EQ(show(run(R"(issmaller<int>("1", "2"))", nullptr, qx::genericValue(qx::string(u"x")))),
              "string:true");
    EXPECT_EQ(show(run(R"(isequal<int>("1", "2"))", nullptr, qx::genericValue(int32_t(7)))), "int:0");
    const std::string text = R"(isequal<int>("1", "1"))";
    EXPECT_EQ(chainOf([&] { run(text, nullptr, qx::genericValue(qx::date(2024, 1, 1))); }).back(),
              execFailure(text, ""));
}
