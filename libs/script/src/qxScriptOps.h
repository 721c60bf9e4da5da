// Operator statements: the two templates that run a functor over one or two operands, the
// logical and/or, and the pieces the operator factory is built from.
#pragma once
#include <type_traits>
#include <utility>
#include <vector>
#include "qx/log.h"
#include "qxScript/qxScript.h"
#include "qxScriptOpsFunctors.h"
#include "qxScriptProviders.h"
#include "qxScriptVars.h"

namespace qx::script {

namespace opsimpl {


template <class F>
concept readsValues = F::takesValues;

enum fetchStatus { fetched, noValue, notConvertible };

// What an operand keeps from parsing: a literal already read as A, or the variable that a bare
// word names. Literal text is thus converted once, not on every run.
template <class A>
class operandSlot {
public:
    void prepare(const valueProvider* p) {
        mHasConstant = false;
        mIsLiteral = false;
        mpVariable = nullptr;
        mConstant = A{};
        if (const auto* literal = dynamic_cast<const constantProvider*>(p)) {
            mIsLiteral = true;
            qx::genericValue v(literal->value());
            if constexpr (std::is_same_v<A, qx::genericValue>) {
                mConstant = std::move(v);
                mHasConstant = true;
            } else {
                // A literal that does not convert fails at run time, as any other operand.
                try {
                    mHasConstant = v.getValue(mConstant);
                } catch (...) {
                    mHasConstant = false;
                }
            }
        } else if (const auto* nested = dynamic_cast<const statementProvider*>(p)) {
            mpVariable = dynamic_cast<const getVariable*>(nested->nested());
        }
    }

    // Evaluating it changes nothing, so an operand before it may be read in place.
    bool isPure() const { return mIsLiteral || mpVariable; }

    // Evaluates the operand and reads it as A. out points at the cached literal, at the
    // variable's own value (only when inPlace allows), or at local. direct: variables may be
    // read without their nested exec (see execTraced).
    // The literal and the variable already of type A are handled inline; the rest out of line.
    __attribute__((always_inline)) fetchStatus fetch(const valueProvider& p, codecontext& context, bool direct,
                                                     bool inPlace, A& local, const A*& out) const {
        if (mHasConstant) {
            out = &mConstant;
            return fetched;
        }
        if (mpVariable && direct) {
            // A missing name takes the ordinary road, which reports it.
            if (const qx::genericValue* stored = mpVariable->find(context)) return read(*stored, inPlace, local, out);
        }
        return evaluate(p, context, local, out);
    }

private:
    __attribute__((noinline)) static fetchStatus evaluate(const valueProvider& p, codecontext& context, A& local,
                                                          const A*& out) {
        qx::genericValue v;
        if (!p.getValue(context, v)) return noValue;
        return take(std::move(v), local, out);
    }

    __attribute__((always_inline)) static fetchStatus read(const qx::genericValue& v, bool inPlace, A& local,
                                                           const A*& out) {
        if constexpr (std::is_same_v<A, qx::genericValue>) {
            if (inPlace) {
                out = &v;
            } else {
                local = v;
                out = &local;
            }
            return fetched;
        } else {
            if (const A* held = v.template ptr<A>()) {
                if (inPlace) {
                    out = held;
                } else {
                    local = *held;
                    out = &local;
                }
                return fetched;
            }
            return convert(v, local, out);
        }
    }

    static fetchStatus take(qx::genericValue&& v, A& local, const A*& out) {
        if constexpr (std::is_same_v<A, qx::genericValue>) {
            local = std::move(v);
        } else if (A* held = v.template ptr<A>()) {
            local = std::move(*held);
        } else {
            return convert(v, local, out);
        }
        out = &local;
        return fetched;
    }

    __attribute__((noinline)) static fetchStatus convert(const qx::genericValue& v, A& local, const A*& out) {
        try {
            if (!v.getValue(local)) return notConvertible;
        } catch (...) {
            return notConvertible;
        }
        out = &local;
        return fetched;
    }

    bool mHasConstant = false;
    bool mIsLiteral = false;
    const getVariable* mpVariable = nullptr;  // inside the operand's own provider
    A mConstant{};
};

// The result keeps the type it already holds; an empty one takes R.
template <class R>
__attribute__((noinline)) bool storeResultConverted(qx::genericValue& result, R&& r) {
    using D = std::decay_t<R>;
    return result.setValue(static_cast<const D&>(r), false);
}

template <class R>
inline bool storeResult(qx::genericValue& result, R&& r) {
    using D = std::decay_t<R>;
    if (D* held = result.ptr<D>()) {
        *held = std::forward<R>(r);
        return true;
    }
    if (result.isEmpty()) {
        result.set(std::forward<R>(r));
        return true;
    }
    return storeResultConverted(result, std::forward<R>(r));
}


// An operand from its text; no provider is a creation failure naming that text.
inline valueProvider* operandFrom(const qx::string& text, int parseFlag, qx::formatString<const char16_t*> failFormat) {
    valueProvider* p = valueProvider::createFrom(text, parseFlag);
    if (!p) creationFailure(failFormat, text.c_str());
    return p;
}

} // namespace opsimpl

// ---------------------------------------------------------------------------------------------

template <class F>
class binaryoperation : public scriptbasestatement {
public:
    using A1 = std::conditional_t<opsimpl::readsValues<F>, qx::genericValue, typename F::first_argument_type>;
    using A2 = std::conditional_t<opsimpl::readsValues<F>, qx::genericValue, typename F::second_argument_type>;

    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag) {
        qx::autoPtr<binaryoperation> s(new binaryoperation);
        static constexpr qx::formatString<const char16_t*> failFormat = u"binaryoperation::createFrom: error parsing %s";
        if (params.size() >= 1) s->mpOperand1.reset(opsimpl::operandFrom(params[0], parseFlag, failFormat));
        if (params.size() >= 2) s->mpOperand2.reset(opsimpl::operandFrom(params[1], parseFlag, failFormat));
        s->prepare();
        return s.release();
    }

    statement* clone() const override {
        auto* c = new binaryoperation;
        c->mText = mText;
        if (mpOperand1) c->mpOperand1.reset(mpOperand1->clone());
        if (mpOperand2) c->mpOperand2.reset(mpOperand2->clone());
        c->prepare();
        return c;
    }

    ~binaryoperation() override {
        mpOperand2.reset();
        mpOperand1.reset();
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        if (!mpOperand1) execError(this, u"error retrieving first operand (1)");
        if (!mpOperand2) execError(this, u"error retrieving second operand (1)");
        A1 local1{};
        A2 local2{};
        const A1* a1 = nullptr;
        const A2* a2 = nullptr;
        const bool direct = !execTraced();
        // Both operands are evaluated, the first first, before a conversion failure counts.
        const auto got1 = mSlot1.fetch(*mpOperand1, context, direct, mSlot2.isPure(), local1, a1);
        if (got1 == opsimpl::noValue) execError(this, u"error retrieving first operand (2)");
        const auto got2 = mSlot2.fetch(*mpOperand2, context, direct, true, local2, a2);
        if (got2 == opsimpl::noValue) execError(this, u"error retrieving second operand (2)");
        const char16_t* detail = u"";
        if (got1 == opsimpl::fetched && got2 == opsimpl::fetched) {
            try {
                if (opsimpl::storeResult(result, mFunctor(*a1, *a2))) return;
            } catch (const qx::opsdetail::domainError& e) {
                detail = e.detail;
            } catch (...) {
            }
        }
        execError(this, u"%s", detail);
    }

private:
    binaryoperation() = default;
    void prepare() {
        mSlot1.prepare(mpOperand1.get());
        mSlot2.prepare(mpOperand2.get());
    }

    F mFunctor;
    qx::autoPtr<valueProvider> mpOperand1;
    qx::autoPtr<valueProvider> mpOperand2;
    opsimpl::operandSlot<A1> mSlot1;
    opsimpl::operandSlot<A2> mSlot2;
};

template <class F>
class unaryoperation : public scriptbasestatement {
public:
    using A = typename F::argument_type;

    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag) {
        qx::autoPtr<unaryoperation> s(new unaryoperation);
        if (!params.empty())
            s->mpOperand.reset(
                opsimpl::operandFrom(params[0], parseFlag, u"unaryoperation::createFrom: error parsing %s"));
        s->mSlot.prepare(s->mpOperand.get());
        return s.release();
    }

    statement* clone() const override {
        auto* c = new unaryoperation;
        c->mText = mText;
        if (mpOperand) c->mpOperand.reset(mpOperand->clone());
        c->mSlot.prepare(c->mpOperand.get());
        return c;
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        if (!mpOperand) execError(this, u"error retrieving operand (1)");
        A local{};
        const A* a = nullptr;
        const auto got = mSlot.fetch(*mpOperand, context, !execTraced(), true, local, a);
        if (got == opsimpl::noValue) execError(this, u"error retrieving operand (2)");
        if (got == opsimpl::fetched) {
            try {
                if (opsimpl::storeResult(result, mFunctor(*a))) return;
            } catch (...) {
            }
        }
        execError(this, u"");
    }

private:
    unaryoperation() = default;

    F mFunctor;
    qx::autoPtr<valueProvider> mpOperand;
    opsimpl::operandSlot<A> mSlot;
};

// and / && and or / ||: any number of operands, left to right, stopping at the first that
// decides. (The names and, or are words of C++, hence the underscore.)
class logicaloperation : public scriptbasestatement {
public:
    void execute(codecontext& context, qx::genericValue& result) const override;

protected:
    explicit logicaloperation(bool deciding) : mDeciding(deciding) {}
    logicaloperation(const logicaloperation& other);
    // Every text one operand; fewer than two texts fail with the second format.
    void parseOperands(const std::vector<qx::string>& params, int parseFlag, qx::formatString<const char16_t*> parseFailFormat,
                       const char16_t* countFailText);

    bool mDeciding;  // false for and, true for or
    std::vector<qx::autoPtr<valueProvider>> mOperands;
};

class _and : public logicaloperation {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag);
    statement* clone() const override { return new _and(*this); }
private:
    _and() : logicaloperation(false) {}
    _and(const _and&) = default;
};

class _or : public logicaloperation {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag);
    statement* clone() const override { return new _or(*this); }
private:
    _or() : logicaloperation(true) {}
    _or(const _or&) = default;
};

// ---------------------------------------------------------------------------------------------
// The factory's pieces, one per family of operators.

enum class opRow {
    add = 1, subtract, multiply, divide, maxof, minof, bitAnd, bitOr, round, cutoff,
    isequal, isnotequal, issmaller, issmallerorequal, isbigger, isbiggerorequal,
    minus, abs, logicalNot, logicalAnd, logicalOr,
};

// The statement of an arithmetic, min/max, bit, rounding or one-operand row for a script type
// number; null when the row does not serve that type.
statement* createArithmeticOperation(opRow row, int type, const std::vector<qx::string>& params, int parseFlag);
// The same for the equality and order rows.
statement* createComparisonOperation(opRow row, int type, const std::vector<qx::string>& params, int parseFlag);

// Calls fn with std::type_identity<T> of the value type of a script type number in the list
// (short 2 ... double 9, string 10, date 11, time 12, timestamp 13, bool 1); null otherwise.
template <int... Types, class Fn>
statement* withScriptType(int type, Fn&& fn) {
    statement* made = nullptr;
    auto one = [&](auto number, auto tag) {
        if (decltype(number)::value == type) made = fn(tag);
    };
    auto pick = [&](auto number) {
        constexpr int n = decltype(number)::value;
        if constexpr (n == 1) one(number, std::type_identity<bool>{});
        else if constexpr (n == 2) one(number, std::type_identity<int16_t>{});
        else if constexpr (n == 3) one(number, std::type_identity<int32_t>{});
        else if constexpr (n == 4) one(number, std::type_identity<qx::long32>{});
        else if constexpr (n == 5) one(number, std::type_identity<uint16_t>{});
        else if constexpr (n == 6) one(number, std::type_identity<uint32_t>{});
        else if constexpr (n == 7) one(number, std::type_identity<qx::ulong32>{});
        else if constexpr (n == 8) one(number, std::type_identity<float>{});
        else if constexpr (n == 9) one(number, std::type_identity<double>{});
        else if constexpr (n == 10) one(number, std::type_identity<qx::string>{});
        else if constexpr (n == 11) one(number, std::type_identity<qx::date>{});
        else if constexpr (n == 12) one(number, std::type_identity<qx::time>{});
        else if constexpr (n == 13) one(number, std::type_identity<qx::timestamp>{});
        else static_assert(n == 1, "no value type for this script type number");
    };
    (pick(std::integral_constant<int, Types>{}), ...);
    return made;
}

} // namespace qx::script
