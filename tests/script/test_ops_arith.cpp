// Arithmetic, one-operand, minimum/maximum, bit and rounding operators: value and result type
// per type and operands, wrap-around, IEEE edge values, and the failures.
#include <cmath>
#include "test_ops_util.h"

using namespace opstest;

namespace {

// The expected text names the type as well as the value, so an operator that computes the right
// number in the wrong type fails too.
struct valueCase {
    const char* text;
    const char* expected;  // "type:text" of the result
};

void expectAll(std::initializer_list<valueCase> cases) {
    for (const valueCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Exceptions are caught per case, so one failing script is reported under its own text and
        // the remaining cases still run.
        try {
            EXPECT_EQ(showRun(c.text), c.expected);
        } catch (const qx::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// For results whose text is not enough, such as NaN or the sign of a zero. A wrong type is
// reported with EXPECT, since the fatal ASSERT macros cannot be used in a function that returns a
// value, and 0.0 is returned in its place.
double doubleOf(const std::string& text) {
    const qx::genericValue v = run(text);
    EXPECT_TRUE(v.is<double>()) << text;
    const double* d = v.ptr<double>();
    return d ? *d : 0.0;
}

float floatOf(const std::string& text) {
    // The type is checked before the value is used, so a float operator that answers in double is
    // reported here.
    const qx::genericValue v = run(text);
    EXPECT_TRUE(v.is<float>()) << text;
    const float* f = v.ptr<float>();
    return f ? *f : 0.0f;
}

} // namespace

// Results are reduced to the width of the type, and long and ulong count as 32 bits on every
// platform. For short, 200 * 200 = 40000, and 40000 - 65536 = -25536. For int, 46341 squared is
// 2147488281, less 4294967296 gives -2147479015. The ushort product matters because C++ promotes
// both operands to int, where 65535 * 65535 would overflow; the wrapped result is 1.
TEST(OpsArith, IntegerTypesWrapAround) {
    expectAll({
        {R"(add<short>("32767", "1"))", "short:-32768"},
        {R"(add<ushort>("65535", "1"))", "ushort:0"},
        {R"(add<int>("2147483647", "1"))", "int:-2147483648"},
        {R"(add<long>("2147483647", "1"))", "long:-2147483648"},
        {R"(+<uint>("4294967295", "1"))", "uint:0"},
        {R"(add<ulong>("4294967295", "2"))", "ulong:1"},
        {R"(subtract<int>("10", "3"))", "int:7"},
        {R"(subtract<int>("-2147483648", "1"))", "int:2147483647"},
        {R"(-<short>("-32768", "1"))", "short:32767"},
        {R"(subtract<uint>("0", "1"))", "uint:4294967295"},
        {R"(subtract<ushort>("0", "1"))", "ushort:65535"},
        {R"(subtract<ulong>("0", "1"))", "ulong:4294967295"},
        {R"(multiply<short>("200", "200"))", "short:-25536"},
        {R"(multiply<int>("65536", "65536"))", "int:0"},
        {R"(multiply<ushort>("65535", "65535"))", "ushort:1"},
        {R"(*<uint>("4294967295", "4294967295"))", "uint:1"},
        {R"(multiply<long>("-2147483648", "-1"))", "long:-2147483648"},
        {R"(multiply<int>("46341", "46341"))", "int:-2147479015"},
    });
}

// -7 / 2 is -3.5 and becomes -3, not -4. For short, -32768 / -1 gives 32768, which wraps back to
// -32768 without a failure. The last two rows sit right beside the one int division that has no
// result and must still be computed.
TEST(OpsArith, IntegerDivisionTruncatesTowardZero) {
    expectAll({
        {R"(divide<int>("-7", "2"))", "int:-3"},
        {R"(divide<int>("7", "-2"))", "int:-3"},
        {R"(/<long>("-7", "-2"))", "long:3"},
        {R"(divide<short>("-32768", "-1"))", "short:-32768"},
        {R"(divide<short>("-7", "2"))", "short:-3"},
        {R"(divide<ushort>("65535", "2"))", "ushort:32767"},
        {R"(divide<uint>("4294967295", "2"))", "uint:2147483647"},
        {R"(divide<ulong>("7", "7"))", "ulong:1"},
        {R"(divide<int>("-2147483648", "1"))", "int:-2147483648"},
        {R"(divide<int>("-2147483647", "-1"))", "int:2147483647"},
    });
}

// Without a defined result these end the statement with an execution error, not the process.
TEST(OpsArith, IntegerDivisionWithoutResultFails) {
    // A zero divisor is refused for every integer type, signed or not.
    for (const char* type : {"short", "int", "long", "ushort", "uint", "ulong"}) {
        const std::string text = std::string("divide<") + type + ">(\"5\", \"0\")";
        SCOPED_TRACE(text);
        EXPECT_EQ(failureOf(text), execFailure(text, "division by zero"));
    }
    // Only the 32-bit signed types are listed: 2147483648 does not fit them, while the same
    // division in short wraps.
    for (const char* type : {"int", "long"}) {
        const std::string text = std::string("divide<") + type + ">(\"-2147483648\", \"-1\")";
        SCOPED_TRACE(text);
        EXPECT_EQ(failureOf(text), execFailure(text, "integer overflow in division"));
    }
}

// Float has 24 significant bits, so 16777216 + 1 falls back to 16777216, while double keeps the 1.
// Division by zero is a value here, not a failure. The text "-0" has to be read as negative zero,
// or 1 / -0 would give inf instead of -inf; read as int it is just 0.
TEST(OpsArith, FloatingPointFollowsIeee) {
    expectAll({
        {R"(add<double>("0.1", "0.2"))", "double:0.30000000000000004"},
        {R"(add<float>("16777216", "1"))", "float:16777216"},
        {R"(add<double>("16777216", "1"))", "double:16777217"},
        {R"(multiply<float>("1e38", "10"))", "float:inf"},
        {R"(divide<double>("1", "0"))", "double:inf"},
        {R"(divide<double>("-1", "0"))", "double:-inf"},
        {R"(divide<float>("1", "0"))", "float:inf"},
        {R"(divide<float>("-1", "0"))", "float:-inf"},
        {R"(divide<double>("1", "-0.0"))", "double:-inf"},
        {R"(divide<double>("1", "-0"))", "double:-inf"},
        {R"(divide<float>("1", "-0"))", "float:-inf"},
        {R"(add<int>("7", "-0"))", "int:7"},
        {R"(subtract<double>("1.5", "2"))", "double:-0.5"},
    });
    // NaN is unequal to everything, itself included, so it is tested with isnan.
    EXPECT_TRUE(std::isnan(doubleOf(R"(divide<double>("0", "0"))")));
    EXPECT_TRUE(std::isnan(floatOf(R"(divide<float>("0", "0"))")));
    EXPECT_TRUE(std::isnan(doubleOf(R"(add<double>("nan", "1"))")));
}

// Strings are joined as they are, blanks included. A nested numeric statement is converted to text
// first, on either side: 1 + 2 arrives as "3", 0.5 + 0 as "0.5".
TEST(OpsArith, StringAddConcatenates) {
    expectAll({
        {R"(add<string>("ab", "cd"))", "string:abcd"},
        {R"(add<string>("", "cd"))", "string:cd"},
        {R"(add<string>(" a ", " b "))", "string: a  b "},
        {R"(add<string>("x", add<int>("1", "2")))", "string:x3"},
        {R"(+<string>(add<double>("0.5", "0"), "!"))", "string:0.5!"},
    });
}

// The sign "-" means minus with one operand and subtract with two. Negating the smallest int,
// short or long wraps to itself. abs of short and int answers in long, so -32768 becomes 32768;
// abs of long has no wider type and wraps.
TEST(OpsArith, OneOperandOperators) {
    expectAll({
        {R"(minus<int>("5"))", "int:-5"},
        {R"(-<int>("5"))", "int:-5"},
        {R"(minus<short>("-32768"))", "short:-32768"},
        {R"(minus<long>("-2147483648"))", "long:-2147483648"},
        {R"(minus<int>("-2147483648"))", "int:-2147483648"},
        {R"(minus<float>("-inf"))", "float:inf"},
        {R"(minus<double>("2.5"))", "double:-2.5"},
        {R"(abs<long>("-2147483648"))", "long:-2147483648"},
        {R"(abs<int>("-5"))", "long:5"},
        {R"(abs<int>("7"))", "long:7"},
        {R"(abs<short>("-32768"))", "long:32768"},
        {R"(abs<float>("-2.5"))", "float:2.5"},
        {R"(abs<double>("-inf"))", "double:inf"},
        {R"(not("true"))", "bool:false"},
        {R"(!("false"))", "bool:true"},
        {R"(not<double>("0"))", "bool:true"},
        {R"(not("7"))", "bool:false"},
    });
    // Sign bits: minus flips, abs clears, also on zeros and NaN.
    EXPECT_TRUE(std::signbit(doubleOf(R"(minus<double>("0"))")));
    // The operand is a negative zero, so flipping has to clear the bit; always setting it would
    // pass the check before.
    EXPECT_FALSE(std::signbit(doubleOf(R"(minus<double>("-0.0"))")));
    EXPECT_FALSE(std::signbit(doubleOf(R"(abs<double>("-0.0"))")));
    const double nan = doubleOf(R"(minus<double>("nan"))");
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_TRUE(std::signbit(nan));
    // The inner minus gives abs a NaN whose sign bit is set. With a plain nan the check below
    // would pass even if abs did nothing.
    const double absNan = doubleOf(R"(abs<double>(minus<double>("nan")))");
    EXPECT_TRUE(std::isnan(absNan));
    EXPECT_FALSE(std::signbit(absNan));
    EXPECT_TRUE(std::signbit(floatOf(R"(minus<float>("0"))")));
}

// With equal operands the first one wins, so the sign of the zero shows which was taken; a
// comparison with NaN is false, which also keeps the first. Rounding follows the decimal text:
// 1.005 is stored slightly below that value but still gives 1.01, and 0.29 * 100 comes out just
// under 29, which a plain cut would turn into 0.28. round takes halves away from zero, cutoff
// drops digits toward zero.
TEST(OpsArith, MinimumMaximumBitsAndRounding) {
    expectAll({
        {R"(maxof<int>("-1", "1"))", "int:1"},
        {R"(maxof<short>("-1", "1"))", "short:1"},
        {R"(maxof<uint>("0", "4294967295"))", "uint:4294967295"},
        {R"(maxof<ulong>("4294967295", "0"))", "ulong:4294967295"},
        {R"(minof<ushort>("0", "65535"))", "ushort:0"},
        {R"(minof<long>("-2147483648", "2147483647"))", "long:-2147483648"},
        {R"(minof<float>("1.5", "-1.5"))", "float:-1.5"},
        {R"(maxof<double>("0", "-0.0"))", "double:0"},
        {R"(maxof<double>("-0.0", "0"))", "double:-0"},
        {R"(minof<double>("0", "-0.0"))", "double:0"},
        {R"(minof<double>("-0.0", "0"))", "double:-0"},
        {R"(maxof<double>("1", "nan"))", "double:1"},
        {R"(minof<double>("1", "nan"))", "double:1"},
        {R"(bitand<short>("-1", "255"))", "short:255"},
        {R"(bitor<ushort>("256", "1"))", "ushort:257"},
        {R"(bitor<int>("-16", "15"))", "int:-1"},
        {R"(bitand<long>("-2147483648", "-1"))", "long:-2147483648"},
        {R"(bitand<uint>("4294967295", "255"))", "uint:255"},
        {R"(bitor<ulong>("4294901760", "65535"))", "ulong:4294967295"},
        {R"(round<double>("1.005", "2"))", "double:1.01"},
        {R"(round<double>("2.5", "0"))", "double:3"},
        {R"(round<double>("-2.5", "0"))", "double:-3"},
        {R"(round<double>("1234", "-2"))", "double:1200"},
        {R"(cutoff<double>("0.29", "2"))", "double:0.29"},
        {R"(cutoff<double>("-1.99", "0"))", "double:-1"},
        {R"(round<float>("1.25", "1"))", "float:1.3"},  // 1.25 is exact in float; halves go away from zero
        {R"(cutoff<float>("2.75", "1"))", "float:2.7"},
        // A float is placed as the decimal it reads as, not as its binary value just below it.
        {R"(cutoff<float>("0.7", "1"))", "float:0.7"},
        {R"(cutoff<float>("0.29", "2"))", "float:0.29"},
        {R"(round<float>("1.005", "2"))", "float:1.01"},
        // Places left of the point come back as exact powers of ten, not 99999.99999999999.
        {R"(round<double>("123456", "-5"))", "double:1e+05"},
        {R"(cutoff<double>("-149999", "-5"))", "double:-1e+05"},
        // Whole numbers and fractions well inside a unit stay put at 13 digits and more.
        {R"(round<double>("1000000000000000", "0"))", "double:1e+15"},
        {R"(round<double>("-1000000000000000", "0"))", "double:-1e+15"},
        {R"(cutoff<double>("1000000000000000.25", "0"))", "double:1e+15"},
        {R"(round<double>("123456789.12345678", "7"))", "double:123456789.1234568"},
        {R"(round<double>("4503599627370495.5", "0"))", "double:4503599627370496"},
    });
    // The counterpart of the NaN rows above: as first operand NaN is kept, so swapping the
    // operands changes the result.
    EXPECT_TRUE(std::isnan(doubleOf(R"(maxof<double>("nan", "1"))")));
    EXPECT_TRUE(std::isnan(doubleOf(R"(minof<double>("nan", "1"))")));
}

TEST(OpsArith, OperandAndStoreFailures) {
    // The failure names the single statement that failed, not the whole script, so failing differs
    // from text in the createvar rows. detail is empty where an operand is present but gives no
    // value of the type: "x", an empty text, or 2147483648, one more than int can hold.
    struct failCase {
        const char* text;
        const char* failing;  // the statement that fails
        const char* detail;
    };
    const failCase cases[] = {
        {R"(add<int>("1"))", R"(add<int>("1"))", "error retrieving second operand (1)"},
        {R"(subtract<int>("1"))", R"(subtract<int>("1"))", "error retrieving second operand (1)"},
        {R"(minus<int>())", R"(minus<int>())", "error retrieving operand (1)"},
        {R"(abs<double>())", R"(abs<double>())", "error retrieving operand (1)"},
        {R"(not())", R"(not())", "error retrieving operand (1)"},
        {R"(add<int>("x", "1"))", R"(add<int>("x", "1"))", ""},
        {R"(add<int>("1", "2147483648"))", R"(add<int>("1", "2147483648"))", ""},
        {R"(maxof<int>("", "1"))", R"(maxof<int>("", "1"))", ""},
        {R"(round<double>("1.5", "x"))", R"(round<double>("1.5", "x"))", ""},
        {R"(createvar(e); not(e))", "not(e)", ""},
        {R"(createvar(e); add<short>("1", e))", R"(add<short>("1", e))", ""},
    };
    for (const failCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The complete failure text is compared, so the statement and the detail must both match.
        EXPECT_EQ(failureOf(c.text), execFailure(c.failing, c.detail));
    }
}
