#include <gtest/gtest.h>
#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include "qx/convert.h"
#include "qx/genericValue.h"
#include "qx/intrface.h"
#include "qx/log.h"
#include "tempFolder.h"
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <chrono>
#include <memory>
#include <thread>

using qx::genericValue;
using qx::long32;
using qx::string;
using qx::ulong32;

namespace {
template <class T> std::optional<T> read(const genericValue& v) {
    T out{};
    if (!v.getValue(out)) return std::nullopt;
    return out;
}
} // namespace

// dtconvert goes through the same registry; the caller's value stays on failure.
TEST(Conversion, DtconvertTextsToNumbers) {
    int i = -1;
    EXPECT_TRUE(qx::dtconvert(i, string(u" 011")));
    EXPECT_EQ(i, 11);
    EXPECT_FALSE(qx::dtconvert(i, string(u"46_x")));
    EXPECT_EQ(i, 11);
    double d = 0;
    EXPECT_TRUE(qx::dtconvert(d, string(u"-2.5e1")));
    EXPECT_EQ(d, -25);
    EXPECT_TRUE(qx::dtconvert(d, string(u"nan")));  // the readers that need finite numbers check
    EXPECT_TRUE(std::isnan(d));
    string t;
    EXPECT_TRUE(qx::dtconvert(t, 25));
    EXPECT_EQ(t, u"25");
}

TEST(Conversion, LongAndUlongAreTypesOfTheirOwn) {
    genericValue l(long32{5});
    EXPECT_TRUE(l.is<long32>());
    EXPECT_FALSE(l.is<int>());
    EXPECT_EQ(sizeof(long32), 4u);
    EXPECT_EQ(sizeof(ulong32), 4u);
    EXPECT_EQ(read<int>(l), 5);                // converts, but is not held as int
}

// The written conversion table: source value -> target -> expected (nullopt: not convertible).
TEST(Conversion, TextToNumbers) {
    struct { const char16_t* text; std::optional<int> i; std::optional<short> s; std::optional<unsigned> u;
             std::optional<double> d; std::optional<bool> b; } cases[] = {
        {u"42", 42, 42, 42u, 42.0, true},
        {u"  -7\t", -7, -7, std::nullopt, -7.0, true},
        {u"+3", 3, 3, 3u, 3.0, true},
        {u"2147483647", 2147483647, std::nullopt, 2147483647u, 2147483647.0, true},
        {u"2147483648", std::nullopt, std::nullopt, 2147483648u, 2147483648.0, true},
        {u"-2147483648", -2147483647 - 1, std::nullopt, std::nullopt, -2147483648.0, true},
        {u"32768", 32768, std::nullopt, 32768u, 32768.0, true},
        {u"1.9", 1, 1, 1u, 1.9, true},
        {u"-1.9", -1, -1, std::nullopt, -1.9, true},
        {u"1e3", 1000, 1000, 1000u, 1000.0, true},
        {u"0", 0, 0, 0u, 0.0, false},
        {u"true", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        {u"FALSE", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
        {u"", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {u"12abc", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {u"1 2", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {u"\u0661", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, // non-ASCII digit
        {u"inf", std::nullopt, std::nullopt, std::nullopt, INFINITY, true},
    };
    for (auto& c : cases) {
        genericValue v{string(c.text)};
        SCOPED_TRACE(string(c.text).toUtf8());
        EXPECT_EQ(read<int>(v), c.i);
        EXPECT_EQ(read<short>(v), c.s);
        EXPECT_EQ(read<unsigned>(v), c.u);
        EXPECT_EQ(read<double>(v), c.d);
        EXPECT_EQ(read<bool>(v), c.b);
    }
    EXPECT_TRUE(std::isnan(*read<double>(genericValue{string(u"nan")})));
    EXPECT_EQ(read<long32>(genericValue{string(u"-5")}), long32{-5});
    EXPECT_EQ(read<ulong32>(genericValue{string(u"4294967295")}), ulong32{4294967295u});
    EXPECT_EQ(read<ulong32>(genericValue{string(u"4294967296")}), std::nullopt);
    // Text lengths are 64-bit counts: a decimal text of one reads exactly, also past the signed range.
    EXPECT_EQ(read<uint64_t>(genericValue{string(u"18446744073709551615")}), UINT64_MAX);
    EXPECT_EQ(read<uint64_t>(genericValue{string(u" +9223372036854775809 ")}), 9223372036854775809u);
    EXPECT_EQ(read<uint64_t>(genericValue{string(u"18446744073709551616")}), std::nullopt);
    EXPECT_EQ(read<uint64_t>(genericValue{string(u"-1")}), std::nullopt);
    EXPECT_EQ(read<uint64_t>(genericValue{string(u"-0")}), 0u);
    EXPECT_EQ(read<uint64_t>(genericValue{string(u"2.5")}), 2u);
    EXPECT_EQ(read<float>(genericValue{string(u"0.1")}), 0.1f);
}

TEST(Conversion, MinusZeroTextKeepsItsSign) {
    for (const char16_t* text : {u"-0", u" -0 ", u"-00", u"-0.0"}) {
        const auto d = read<double>(genericValue{string(text)});
        ASSERT_TRUE(d) << string(text).toUtf8();
        EXPECT_EQ(*d, 0.0);
        EXPECT_TRUE(std::signbit(*d)) << string(text).toUtf8();
        EXPECT_TRUE(std::signbit(*read<float>(genericValue{string(text)})));
        EXPECT_EQ(read<int>(genericValue{string(text)}), 0);
    }
    EXPECT_FALSE(std::signbit(*read<double>(genericValue{string(u"0")})));
    EXPECT_FALSE(std::signbit(*read<double>(genericValue{string(u"+0")})));
}

// The shortest text of a float reads back as that float, also where a double in between
// would round it to its neighbour.
TEST(Conversion, FloatTextsReadBackExactly) {
    for (const float f : {0x1.5c87fap-84f, 0.1f, -0.0f, std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::max(), 16777217.0f}) {
        const auto back = read<float>(genericValue{qx::toString(f)});
        ASSERT_TRUE(back) << qx::toString(f).toUtf8();
        EXPECT_EQ(*back, f) << qx::toString(f).toUtf8();
        EXPECT_EQ(std::signbit(*back), std::signbit(f));
    }
    EXPECT_EQ(read<float>(genericValue{string(u"7.038531e-26")}), 0x1.5c87fap-84f);
    // Beyond the float range the text still goes through a double, as before.
    EXPECT_EQ(read<float>(genericValue{string(u"1e-50")}), 0.0f);
}

TEST(Conversion, NumbersToTextAndBetweenNumbers) {
    struct { genericValue v; const char16_t* text; } texts[] = {
        {genericValue(true), u"true"}, {genericValue(false), u"false"},
        {genericValue(short(-3)), u"-3"}, {genericValue(-2147483647 - 1), u"-2147483648"},
        {genericValue(long32{-1}), u"-1"}, {genericValue(ulong32{4294967295u}), u"4294967295"},
        {genericValue(uint16_t(65535)), u"65535"}, {genericValue(2.5), u"2.5"}, {genericValue(0.1f), u"0.1"},
        {genericValue(-0.0), u"-0"}, {genericValue(NAN), u"nan"}, {genericValue(-INFINITY), u"-inf"},
    };
    for (auto& t : texts) EXPECT_EQ(read<string>(t.v), string(t.text));

    EXPECT_EQ(read<short>(genericValue(70000)), std::nullopt);     // out of range
    EXPECT_EQ(read<unsigned>(genericValue(-1)), std::nullopt);
    EXPECT_EQ(read<int>(genericValue(3.99)), 3);                   // truncates toward zero
    EXPECT_EQ(read<int>(genericValue(-3.99)), -3);
    EXPECT_EQ(read<int>(genericValue(NAN)), std::nullopt);
    EXPECT_EQ(read<int>(genericValue(1e10)), std::nullopt);
    EXPECT_EQ(read<double>(genericValue(ulong32{7})), 7.0);
    EXPECT_EQ(read<bool>(genericValue(0.0)), false);
    EXPECT_EQ(read<bool>(genericValue(long32{2})), true);
    EXPECT_EQ(read<int>(genericValue(true)), 1);
    EXPECT_EQ(read<float>(genericValue(0.1)), 0.1f);

    // Text lengths are 64-bit counts.
    EXPECT_EQ(read<int>(genericValue(uint64_t{42})), 42);
    EXPECT_EQ(read<int>(genericValue(uint64_t{1} << 40)), std::nullopt);
    EXPECT_EQ(read<string>(genericValue(~uint64_t{0})), u"18446744073709551615");
    EXPECT_EQ(read<uint64_t>(genericValue(-1)), std::nullopt);
    EXPECT_EQ(read<uint64_t>(genericValue(string(u"7"))), uint64_t{7});
    EXPECT_EQ(read<uint64_t>(genericValue(1e30)), std::nullopt);
}

TEST(GenericValue, TypedReadLeavesTargetOnFailure) {
    int out = 99;
    EXPECT_FALSE(genericValue().getValue(out));
    EXPECT_FALSE(genericValue(string(u"x")).getValue(out));
    EXPECT_EQ(out, 99);
}

TEST(GenericValue, SetValueKeepsTheHeldTypeUnlessNewHolder) {
    genericValue v;
    EXPECT_TRUE(v.setValue(string(u"12")));    // empty: takes the type given
    EXPECT_TRUE(v.is<string>());
    genericValue i(5);
    EXPECT_TRUE(i.setValue(string(u"12")));    // held int stays int
    EXPECT_TRUE(i.is<int>());
    EXPECT_EQ(*i.ptr<int>(), 12);
    EXPECT_FALSE(i.setValue(string(u"abc")));  // not convertible: value unchanged
    EXPECT_EQ(*i.ptr<int>(), 12);
    EXPECT_TRUE(i.setValue(string(u"abc"), true));
    EXPECT_TRUE(i.is<string>());
}

// Types only this test converts between.
struct gauge {
    int value = 0;
};

// A converter that a library would register while loaded; this one can hold a conversion in
// the middle until told to finish.
struct slowGauge {
    static std::atomic<bool> entered, release;
    static bool toGauge(gauge& out, const int& in) {
        entered = true;
        while (!release) std::this_thread::yield();
        out.value = in;
        return true;
    }
};
std::atomic<bool> slowGauge::entered{false}, slowGauge::release{false};

TEST(GenericValue, RemovingAConverterWaitsForConversionsInFlight) {
    auto* manager = qx::typeconvert::typeConversionManager::instance();
    auto converter = std::make_unique<qx::typeconvert::typeConverter<int, gauge>>(&slowGauge::toGauge);
    manager->add(converter.get());
    // This thread remembers the converter; removing it must not leave that answer usable.
    slowGauge::release = true;
    gauge g;
    EXPECT_TRUE(genericValue(7).getValue(g));
    EXPECT_EQ(g.value, 7);
    slowGauge::release = false;
    slowGauge::entered = false;

    std::thread converting([] {
        gauge out;
        EXPECT_TRUE(genericValue(8).getValue(out));
        EXPECT_EQ(out.value, 8);
    });
    while (!slowGauge::entered) std::this_thread::yield();
    std::atomic<bool> removed{false};
    std::thread unloading([&] {
        manager->remove(converter.get());
        removed = true;
    });
    // The conversion is still running: the converter must stay until it is done. Unguarded,
    // the removal ends at once; give it ample time to show that.
    for (int i = 0; i < 200 && !removed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(removed);
    slowGauge::release = true;
    converting.join();
    unloading.join();
    EXPECT_TRUE(removed);
    converter.reset();  // the library is gone
    EXPECT_FALSE(genericValue(9).getValue(g));
    EXPECT_EQ(g.value, 7);
}

namespace {
// Counts calls that come after its removal.
struct checkedConverter : qx::typeconvert::typeConverterBase {
    static inline std::atomic<int> lateCalls{0};
    std::atomic<bool> removed{false};
    const std::type_info& sourceType() const override { return typeid(int); }
    const std::type_info& targetType() const override { return typeid(gauge); }
    bool convert(void* target, const void* source) const override {
        if (removed) ++lateCalls;
        static_cast<gauge*>(target)->value = *static_cast<const int*>(source);
        return true;
    }
};
} // namespace

// Conversions take no lock; a converter that comes and goes while threads convert is still
// never called once its removal has returned, and a conversion answers false or converts.
TEST(GenericValue, ConvertersComingAndGoingWhileThreadsConvert) {
    auto* manager = qx::typeconvert::typeConversionManager::instance();
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                gauge g;
                if (genericValue(5).getValue(g) && g.value != 5) ++wrong;
            }
        });
    std::vector<std::unique_ptr<checkedConverter>> gone;
    for (int round = 0; round < 200; ++round) {
        gone.push_back(std::make_unique<checkedConverter>());
        manager->add(gone.back().get());
        std::this_thread::yield();
        manager->remove(gone.back().get());
        gone.back()->removed = true;
    }
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(checkedConverter::lateCalls, 0);
    EXPECT_EQ(wrong, 0);
}

TEST(GenericValue, CopiesCloneTheHolder) {
    genericValue a(qx::genericArray{genericValue(1), genericValue(string(u"x"))});
    genericValue b = a;
    b.ptr<qx::genericArray>()->push_back(genericValue(2));
    EXPECT_EQ(a.ptr<qx::genericArray>()->size(), 2u);
    EXPECT_EQ(b.ptr<qx::genericArray>()->size(), 3u);
    genericValue moved = std::move(b);
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(moved.ptr<qx::genericArray>()->size(), 3u);
}

TEST(GenericSet, AddressesShareTheStoredValue) {
    qx::genericSet set;
    qx::scString x(u"x");
    EXPECT_FALSE(set.genericValue(x).isValid());
    EXPECT_TRUE(set.setGenericValue(x, genericValue(1)));
    auto addr = set.genericValue(x);
    EXPECT_TRUE(set.setGenericValue(x, genericValue(2), true));   // in place: the holder sees it
    EXPECT_EQ(*addr->ptr<int>(), 2);
    EXPECT_TRUE(set.setGenericValue(x, genericValue(3), false));  // fresh value
    EXPECT_EQ(*addr->ptr<int>(), 2);
    EXPECT_EQ(*set.find(x)->ptr<int>(), 3);
    EXPECT_TRUE(set.erase(x));
    EXPECT_FALSE(set.erase(x));
    EXPECT_EQ(*addr->ptr<int>(), 2);                               // outlives the entry
}

TEST(ScString, InternedNamesCompareByIdentity) {
    qx::scString a(u"scriptbasepath"), b(string(u"scriptbasepath")), c(u"ScriptBasePath");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_NE(a, c);
    EXPECT_TRUE(qx::scString().empty());
}

namespace {
struct counted : qx::refObj {
    static inline int alive = 0;
    counted() { ++alive; }
    ~counted() override { --alive; }
    int v = 7;
};
} // namespace

TEST(Pointers, EmptyAccessThrowsInsteadOfCrashing) {
    qx::setAssertHandler([](const string&) {});
    qx::refPtr<counted> r;
    qx::sharedPtr<int> s;
    qx::autoPtr<int> a;
    EXPECT_THROW(r->v, qx::nullPointerError);
    EXPECT_THROW(*s, qx::nullPointerError);
    EXPECT_THROW(*a, qx::nullPointerError);
    qx::setAssertHandler(nullptr);
}

TEST(Pointers, RefPtrCountsAndDeletesAtZero) {
    {
        qx::refPtr<counted> a(new counted);
        EXPECT_EQ(a->refCount(), 1);
        {
            qx::refPtr<counted> b = a;
            EXPECT_EQ(a->refCount(), 2);
        }
        EXPECT_EQ(a->refCount(), 1);
        EXPECT_EQ(counted::alive, 1);
    }
    EXPECT_EQ(counted::alive, 0);
}

namespace {
struct iThing : qx::intrface::unknown {
    static constexpr const char* interfaceName = "test::iThing";
};
struct thing : iThing, qx::refObj {
    qx::intrface::unknown* queryInterface(const char* name) override {
        if (std::string(name) == iThing::interfaceName || std::string(name) == unknown::interfaceName) {
            addRef();
            return this;
        }
        return nullptr;
    }
};
struct iOther : qx::intrface::unknown {
    static constexpr const char* interfaceName = "test::iOther";
};
} // namespace

TEST(Interfaces, LookupByNameCountsReferences) {
    qx::intrface::interfaceptr<qx::intrface::unknown> u(new thing);
    qx::intrface::interfaceptr<iThing> t(u);
    EXPECT_TRUE(t.isValid());
    EXPECT_EQ(t->refCount(), 2);
    qx::intrface::interfaceptr<iOther> o(u);
    EXPECT_FALSE(o.isValid());
    EXPECT_EQ(t->refCount(), 2);
}

TEST(Exceptions, PlaceholdersAndCauseChain) {
    qx::locString inner(u"EVarNotFound", u"Variable \"[Var]\" not found");
    inner.params().set(u"Var", u"x");
    qx::exception cause(inner);
    qx::unexpectedErrorException outer(u"%s", u"50% [Var]");
    qx::exception top(qx::locString(u"E", u"[A] and [B] and [Unknown]"), &outer);
    top.message().params().set(u"A", 5LL);
    top.message().params().set(u"B", u'>');
    EXPECT_EQ(top.text(), u"5 and > and [Unknown]");
    EXPECT_EQ(cause.text(), u"Variable \"x\" not found");
    auto chain = top.chain();
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[1], u"Unexpected error: 50% [Var]");
    // The cause keeps its class through copies.
    qx::exception copy = top;
    EXPECT_NE(dynamic_cast<const qx::unexpectedErrorException*>(copy.cause()), nullptr);
    EXPECT_STREQ(qx::fileNotFoundException(string(u"/x/\u00e4.stl")).what(), "File /x/\xC3\xA4.stl not found!");
}

// A parameter set from another one's text under a new name: the new slot moved the list, and the
// text was copied from freed memory.
TEST(Exceptions, PlaceholderTakenFromAnotherPlaceholder) {
    qx::locString m(u"E", u"[A] [B] [C] [D] [E]");
    m.params().set(u"A", u"first");
    for (const char16_t* name : {u"B", u"C", u"D", u"E"}) {
        const qx::string* before = m.params().find(u"A");
        ASSERT_NE(before, nullptr);
        m.params().set(name, *before);
    }
    m.params().set(u"A", *m.params().find(u"A"));
    EXPECT_EQ(m.string(), u"first first first first first");
}

// Brackets that open again before they close, or never close: a name runs from the last '['
// before a ']'. A text of 400,000 brackets that never close was searched to its end at each.
TEST(Exceptions, PlaceholdersAmongOpenBrackets) {
    const struct {
        const char16_t *text, *want;
    } rows[] = {
        {u"[[A]]", u"[5]"},       {u"[x[A] [B", u"[x5 [B"}, {u"[A[A]", u"[A5"},
        {u"]A] [A", u"]A] [A"},    {u"[A][B][A]", u"5>5"},   {u"[[[", u"[[["},
    };
    for (const auto& r : rows) {
        qx::locString m(u"E", r.text);
        m.params().set(u"A", 5LL);
        m.params().set(u"B", u'>');
        EXPECT_EQ(m.string(), r.want) << string(r.text).toUtf8();
    }
    const std::u16string open(400000, u'[');
    qx::locString m(u"E", (open + u"[A]" + open).c_str());
    m.params().set(u"A", 5LL);
    EXPECT_EQ(m.string(), open + u"5" + open);
}

TEST(Log, DisabledLevelsFormatNothing) {
    qxlog::logger* l = qxlog::logManager::getLogger(u"test::quiet");
    EXPECT_EQ(l, qxlog::logManager::getLogger(u"test::quiet"));
    EXPECT_FALSE(l->isEnabled(qxlog::trace));
    // A disabled level formats nothing, so even a null text argument is never read.
    qxlog::log_trace(l, u"%s", static_cast<const char16_t*>(nullptr));
    qxlog::logManager::setLevel(u"test", qxlog::debug);
    EXPECT_TRUE(l->isEnabled(qxlog::debug));
    EXPECT_FALSE(l->isEnabled(qxlog::trace));
    EXPECT_FALSE(qxlog::logManager::getLogger(u"testing")->isEnabled(qxlog::debug)); // not a child
    qxlog::logManager::setLevel(u"test", qxlog::off);
}

TEST(GenericSet, LargeSetsKeepEveryEntryThroughErase) {
    // Past the small-set size the set indexes its entries; erase must keep the index right.
    qx::genericSet set;
    std::vector<qx::scString> names;
    for (int i = 0; i < 40; ++i) {
        names.emplace_back(qx::toString(static_cast<long long>(i)));
        set.setGenericValue(names.back(), genericValue(i));
    }
    for (int i = 0; i < 40; i += 3) EXPECT_TRUE(set.erase(names[i]));
    for (int i = 0; i < 40; ++i) {
        const genericValue* v = set.find(names[i]);
        if (i % 3 == 0) EXPECT_EQ(v, nullptr) << i;
        else { ASSERT_NE(v, nullptr) << i; EXPECT_EQ(*v->ptr<int>(), i); }
    }
    EXPECT_EQ(set.size(), 26u);
}

TEST(GenericValue, InlineAndHeapValuesCopyAndMove) {
    // Scalars and short texts live inline; arrays of arrays do not fit and go to the heap.
    std::vector<genericValue> values{genericValue(1), genericValue(string(u"text")),
                                     genericValue(qx::genericArray(3, genericValue(2.5))),
                                     genericValue(std::vector<qx::genericArray>(2))};
    std::vector<genericValue> copies = values;
    std::vector<genericValue> moved = std::move(copies);
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(moved[i].type(), values[i].type());
    EXPECT_EQ(*moved[1].ptr<string>(), u"text");
    moved[0].swap(moved[1]);
    EXPECT_EQ(*moved[0].ptr<string>(), u"text");
    EXPECT_EQ(*moved[1].ptr<int>(), 1);
    moved[2] = moved[3];
    EXPECT_TRUE(moved[2].is<std::vector<qx::genericArray>>());
    moved[3].set(7);
    EXPECT_EQ(*moved[3].ptr<int>(), 7);
}

// Assigning over a value: same type or not, inline or on the heap, the target ends as a copy
// of the source and the source is untouched.
TEST(GenericValue, AssignmentOverAHeldValueCopies) {
    struct point {
        double x, y;
    };
    const std::vector<genericValue> values{genericValue(1), genericValue(2), genericValue(point{1.5, 2.5}),
                                           genericValue(point{3, 4}), genericValue(string(u"a")),
                                           genericValue(string(u"a longer text than fits any small buffer")),
                                           genericValue(qx::genericArray(2, genericValue(7))),
                                           genericValue(std::vector<qx::genericArray>(2)), genericValue()};
    auto same = [](const genericValue& a, const genericValue& b) {
        if (a.type() != b.type()) return false;
        if (const int* i = a.ptr<int>()) return *i == *b.ptr<int>();
        if (const point* p = a.ptr<point>()) return p->x == b.ptr<point>()->x && p->y == b.ptr<point>()->y;
        if (const string* t = a.ptr<string>()) return *t == *b.ptr<string>();
        if (const auto* v = a.ptr<qx::genericArray>()) return v->size() == b.ptr<qx::genericArray>()->size();
        if (const auto* v = a.ptr<std::vector<qx::genericArray>>())
            return v->size() == b.ptr<std::vector<qx::genericArray>>()->size();
        return a.isEmpty() && b.isEmpty();
    };
    for (size_t t = 0; t < values.size(); ++t) {
        for (size_t s = 0; s < values.size(); ++s) {
            genericValue target = values[t];
            genericValue source = values[s];
            target = source;
            EXPECT_TRUE(same(target, values[s])) << t << " <- " << s;
            EXPECT_TRUE(same(source, values[s])) << t << " <- " << s;
        }
    }
}

TEST(Log, OversizedNumericLevelIsIgnored) {
    ::setenv("CALVORA_LOG", "levels::num=99999999999999999999999,levels::ok=2", 1);
    qxlog::logManager::configure();
    EXPECT_EQ(qxlog::logManager::getLogger(u"levels::num")->getLevel(), qxlog::off);
    EXPECT_EQ(qxlog::logManager::getLogger(u"levels::ok")->getLevel(), qxlog::debug);
    ::unsetenv("CALVORA_LOG");
    qxlog::logManager::configure();
}

// A rule whose name is no UTF-8 (a Latin-1 "ä") leaves the rules before and after it standing,
// from the variable and from the configuration file alike.
TEST(Log, ARuleNamedInBytesThatAreNoUtf8KeepsTheOtherRules) {
    tempFolder t;
    ASSERT_FALSE(t.path.empty());
    const std::string rules[] = {"levels::first=info", "levels::\xe4=debug", "levels::last=warn"};
    {
        std::ofstream f(t.at("log.cfg"));
        for (const std::string& r : rules) f << r << "\n";
    }
    for (const bool fromFile : {false, true}) {
        if (fromFile) ::setenv("CALVORA_LOG_CONFIG", t.at("log.cfg").c_str(), 1);
        else ::setenv("CALVORA_LOG", (rules[0] + "," + rules[1] + "," + rules[2]).c_str(), 1);
        qxlog::logManager::configure();
        EXPECT_EQ(qxlog::logManager::getLogger(u"levels::first")->getLevel(), qxlog::info) << fromFile;
        EXPECT_EQ(qxlog::logManager::getLogger(u"levels::last")->getLevel(), qxlog::warn) << fromFile;
        ::unsetenv("CALVORA_LOG");
        ::unsetenv("CALVORA_LOG_CONFIG");
    }
    qxlog::logManager::configure();
}

// Level names in capitals, read in a host whose locale lowers letters its own way.
TEST(Log, CapitalLevelNamesInATurkishLocale) {
    const char* was = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = was ? was : "C";
    if (!std::setlocale(LC_CTYPE, "tr_TR.UTF-8")) GTEST_SKIP() << "no tr_TR.UTF-8 locale here";
    ::setenv("CALVORA_LOG", "levels::info=INFO,levels::warn=WARNING", 1);
    qxlog::logManager::configure();
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_EQ(qxlog::logManager::getLogger(u"levels::info")->getLevel(), qxlog::info);
    EXPECT_EQ(qxlog::logManager::getLogger(u"levels::warn")->getLevel(), qxlog::warn);
    ::unsetenv("CALVORA_LOG");
    qxlog::logManager::configure();
}

TEST(Log, ReconfiguringWhileOthersWriteKeepsTheOutputUsable) {
    tempFolder t;
    ASSERT_FALSE(t.path.empty());
    ::setenv("CALVORA_LOG", "race::writer=info", 1);
    ::setenv("CALVORA_LOG_FILE", t.at("log.txt").c_str(), 1);
    qxlog::logManager::configure();
    qxlog::logger* l = qxlog::logManager::getLogger(u"race::writer");
    std::atomic<bool> stop{false};
    // At least one line: on a single core the writer may first run after the last reconfiguring.
    std::thread writer([&] {
        do qxlog::log_info(l, u"%s", u"line");
        while (!stop.load());
    });
    for (int i = 0; i < 1000; ++i) qxlog::logManager::configure();
    stop.store(true);
    writer.join();
    ::unsetenv("CALVORA_LOG");
    ::unsetenv("CALVORA_LOG_FILE");
    qxlog::logManager::configure();
    EXPECT_NE(fileBytes(t.at("log.txt")).find("[race::writer] line"), std::string::npos);
}
