// Operator statements: the two templates that run a functor over one or two operands, the
// logical and/or, and the pieces the operator factory is built from.
#pragma once
#include <type_traits>
#include <utility>
#include <vector>
#include "qx/log.h"
#include "qxScript/qxScript.h"
#include "qxScriptOpsFunctors.h"
#include "qxScriptPlan.h"
#include "qxScriptProviders.h"
#include "qxScriptVars.h"

namespace qx::script {

namespace opsimpl {


template <class F>
concept readsValues = F::takesValues;

// The functor can write its result into a value of its result type in place.
template <class F>
concept assignsInPlace = requires(const F f, typename F::result_type& target, const typename F::first_argument_type& a,
                                  const typename F::second_argument_type& b) { f.assignTo(target, a, b); };

enum fetchStatus { fetched, noValue, notConvertible };

// What an operand keeps from parsing: a literal already read as A, the variable that a bare
// word names, or a nested statement that hands its value over directly. Literal text is thus
// converted once, not on every run. Guarded: a conversion that throws counts as not
// convertible (the operators' rule); otherwise the exception passes on.
template <class A, bool Guarded = true>
class operandSlot {
public:
    void prepare(const valueProvider* p) {
        mHasConstant = false;
        mIsLiteral = false;
        mpVariable = nullptr;
        mpNested = nullptr;
        mpComputed = nullptr;
        mpStored = nullptr;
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
        } else if (const statement* nested = nestedStatement(p)) {
            mpVariable = dynamic_cast<const getVariable*>(nested);
            if (!mpVariable) {
                mpNested = nested;
                if constexpr (!std::is_same_v<A, qx::genericValue>) mpComputed = dynamic_cast<const computesAs<A>*>(nested);
                mpStored = dynamic_cast<const readsStored*>(nested);
            }
        }
    }

    // Evaluating it changes nothing, so an operand before it may be read in place.
    bool isPure() const { return mIsLiteral || mpVariable; }

    // The plan node that gives what fetch gives on the direct road when that is an A held
    // exactly; null for an operand with no plan.
    __attribute__((cold)) const plan::expr<A>* planned(plan::builder& b) const {
        if constexpr (!plan::isPlain<A>) {
            return nullptr;
        } else {
            if (mHasConstant) return b.make<plan::constant<A>>(mConstant);
            if (mpVariable) {
                if (!mpVariable->searchesBlocks()) return nullptr;
                const int cell = b.cell(mpVariable->name());
                return cell < 0 ? nullptr : b.make<plan::variable<A>>(cell);
            }
            if (const auto* value = dynamic_cast<const plan::plansValue<A>*>(mpNested)) return value->planValue(b);
            if (const auto* element = dynamic_cast<const plan::plansStored*>(mpNested)) {
                const plan::stored* s = element->planStored(b);
                return s ? b.make<plan::storedAs<A>>(s) : nullptr;
            }
            return nullptr;
        }
    }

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
        if (direct) {
            // A missing name takes the ordinary road, which reports it.
            if (mpVariable) {
                if (const qx::genericValue* stored = mpVariable->find(context)) return read(*stored, inPlace, local, out);
            } else if (mpComputed) {
                return computed(context, local, out);
            } else if (mpStored) {
                return readStored(context, inPlace, local, out);
            }
        }
        return evaluate(p, context, local, out);
    }

private:
    // The nested statement run in exec's place (untraced), its failure wrapped as exec does.
    __attribute__((noinline)) fetchStatus computed(codecontext& context, A& local, const A*& out) const {
        try {
            mpComputed->computeInto(context, local);
        } catch (...) {
            rethrowFromExec(mpNested->text());
        }
        out = &local;
        return fetched;
    }

    __attribute__((noinline)) fetchStatus readStored(codecontext& context, bool inPlace, A& local,
                                                     const A*& out) const {
        const qx::genericValue* v = nullptr;
        try {
            v = mpStored->storedValue(context);
        } catch (...) {
            rethrowFromExec(mpNested->text());
        }
        // None: exec would have left the fresh result empty.
        if (!v) return take(qx::genericValue(), local, out);
        return read(*v, inPlace, local, out);
    }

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
        if constexpr (Guarded) {
            try {
                if (!v.getValue(local)) return notConvertible;
            } catch (...) {
                return notConvertible;
            }
        } else {
            if (!v.getValue(local)) return notConvertible;
        }
        out = &local;
        return fetched;
    }

    bool mHasConstant = false;
    bool mIsLiteral = false;
    // Inside the operand's own provider: a bare variable, or another nested statement with
    // what it offers.
    const getVariable* mpVariable = nullptr;
    const statement* mpNested = nullptr;
    const computesAs<A>* mpComputed = nullptr;
    const readsStored* mpStored = nullptr;
    A mConstant{};
};

// An operand and what its slot keeps of it; a copy clones the provider and prepares anew.
template <class A, bool Guarded = true>
class typedOperand {
public:
    typedOperand() = default;
    typedOperand(const typedOperand& o) : mOperand(o.mOperand) { mSlot.prepare(mOperand.get()); }
    typedOperand& operator=(const typedOperand&) = delete;

    void reset(valueProvider* p) {
        mOperand.reset(p);
        mSlot.prepare(p);
    }
    explicit operator bool() const { return static_cast<bool>(mOperand); }
    bool isPure() const { return mSlot.isPure(); }
    __attribute__((cold)) const plan::expr<A>* planned(plan::builder& b) const { return mOperand ? mSlot.planned(b) : nullptr; }
    __attribute__((always_inline)) fetchStatus fetch(codecontext& context, bool direct, bool inPlace, A& local,
                                                     const A*& out) const {
        return mSlot.fetch(*mOperand, context, direct, inPlace, local, out);
    }

private:
    operand mOperand;
    operandSlot<A, Guarded> mSlot;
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

namespace opsimpl {

template <class F>
using firstOperand = std::conditional_t<readsValues<F>, qx::genericValue, typename F::first_argument_type>;
template <class F>
using secondOperand = std::conditional_t<readsValues<F>, qx::genericValue, typename F::second_argument_type>;
// What the functor gives, which an empty result takes.
template <class F>
using binaryResult = std::decay_t<std::invoke_result_t<const F&, const firstOperand<F>&, const secondOperand<F>&>>;

} // namespace opsimpl

template <class F>
class binaryoperation : public cloneable<binaryoperation<F>>,
                        public computesAs<opsimpl::binaryResult<F>>,
                        public plan::plansValue<opsimpl::binaryResult<F>>,
                        public plan::plansAssign {
public:
    using A1 = opsimpl::firstOperand<F>;
    using A2 = opsimpl::secondOperand<F>;
    using R = opsimpl::binaryResult<F>;

    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag) {
        qx::autoPtr<binaryoperation> s(new binaryoperation);
        static constexpr qx::formatString<const char16_t*> failFormat = u"binaryoperation::createFrom: error parsing %s";
        if (params.size() >= 1) s->mpOperand1.reset(opsimpl::operandFrom(params[0], parseFlag, failFormat));
        if (params.size() >= 2) s->mpOperand2.reset(opsimpl::operandFrom(params[1], parseFlag, failFormat));
        return s.release();
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        run(context, !execTraced(), [&](const A1& a1, const A2& a2) {
            // A result that holds the type already (setvar's stored text) keeps its storage.
            if constexpr (opsimpl::assignsInPlace<F>) {
                if (auto* held = result.template ptr<typename F::result_type>())
                    if (mFunctor.assignTo(*held, a1, a2)) return true;
            }
            return opsimpl::storeResult(result, mFunctor(a1, a2));
        });
    }

    // What execute gives into an empty result.
    void computeInto(codecontext& context, R& out) const override {
        run(context, true, [&](const A1& a1, const A2& a2) {
            out = mFunctor(a1, a2);
            return true;
        });
    }

    // Plain operands and results only; a functor that writes in place keeps its own road.
    __attribute__((cold)) const plan::expr<R>* planValue(plan::builder& b) const override {
        if constexpr (!plan::isPlain<A1> || !plan::isPlain<A2> || !plan::isPlain<R> || opsimpl::assignsInPlace<F>) {
            return nullptr;
        } else {
            const plan::expr<A1>* a = mpOperand1.planned(b);
            const plan::expr<A2>* c = a ? mpOperand2.planned(b) : nullptr;
            return c ? b.make<plan::binary<F, A1, A2, R>>(mFunctor, a, c) : nullptr;
        }
    }
    // setvar's nested exec into a stored R: execute keeps the R and writes the value over it.
    __attribute__((cold)) const plan::step* planAssign(plan::builder& b, int target) const override {
        if constexpr (!plan::isPlain<A1> || !plan::isPlain<A2> || !plan::isPlain<R> || opsimpl::assignsInPlace<F>) {
            return nullptr;
        } else {
            using node = plan::binary<F, A1, A2, R>;
            const auto* value = static_cast<const node*>(planValue(b));
            return value ? b.make<plan::assign<F, A1, A2, R>>(value, target) : nullptr;
        }
    }

private:
    binaryoperation() = default;

    // Fetches both operands and hands them to store; every failure leaves as execute's.
    template <class Store>
    __attribute__((always_inline)) void run(codecontext& context, bool direct, Store&& store) const {
        if (!mpOperand1) statement::execError(this, u"error retrieving first operand (1)");
        if (!mpOperand2) statement::execError(this, u"error retrieving second operand (1)");
        A1 local1{};
        A2 local2{};
        const A1* a1 = nullptr;
        const A2* a2 = nullptr;
        // Both operands are evaluated, the first first, before a conversion failure counts.
        const auto got1 = mpOperand1.fetch(context, direct, mpOperand2.isPure(), local1, a1);
        if (got1 == opsimpl::noValue) statement::execError(this, u"error retrieving first operand (2)");
        const auto got2 = mpOperand2.fetch(context, direct, true, local2, a2);
        if (got2 == opsimpl::noValue) statement::execError(this, u"error retrieving second operand (2)");
        const char16_t* detail = u"";
        if (got1 == opsimpl::fetched && got2 == opsimpl::fetched) {
            try {
                if (store(*a1, *a2)) return;
            } catch (const qx::opsdetail::domainError& e) {
                detail = e.detail;
            } catch (...) {
            }
        }
        statement::execError(this, u"%s", detail);
    }

    F mFunctor;
    opsimpl::typedOperand<A1> mpOperand1;
    opsimpl::typedOperand<A2> mpOperand2;
};

template <class F>
class unaryoperation : public cloneable<unaryoperation<F>> {
public:
    using A = typename F::argument_type;

    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag) {
        qx::autoPtr<unaryoperation> s(new unaryoperation);
        if (!params.empty())
            s->mpOperand.reset(
                opsimpl::operandFrom(params[0], parseFlag, u"unaryoperation::createFrom: error parsing %s"));
        return s.release();
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        if (!mpOperand) statement::execError(this, u"error retrieving operand (1)");
        A local{};
        const A* a = nullptr;
        const auto got = mpOperand.fetch(context, !execTraced(), true, local, a);
        if (got == opsimpl::noValue) statement::execError(this, u"error retrieving operand (2)");
        if (got == opsimpl::fetched) {
            try {
                if (opsimpl::storeResult(result, mFunctor(*a))) return;
            } catch (...) {
            }
        }
        statement::execError(this, u"");
    }

private:
    unaryoperation() = default;

    F mFunctor;
    opsimpl::typedOperand<A> mpOperand;
};

// and / && and or / ||: any number of operands, left to right, stopping at the first that
// decides. (The names and, or are words of C++, hence the underscore.)
class logicaloperation : public cloneable<logicaloperation> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override;

protected:
    explicit logicaloperation(bool deciding) : mDeciding(deciding) {}
    // Every text one operand; fewer than two texts fail with the second format.
    void parseOperands(const std::vector<qx::string>& params, int parseFlag, qx::formatString<const char16_t*> parseFailFormat,
                       const char16_t* countFailText);

    bool mDeciding;  // false for and, true for or
    std::vector<operand> mOperands;
};

class _and : public cloneable<_and, logicaloperation> {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag);
private:
    _and() : cloneable(false) {}
};

class _or : public cloneable<_or, logicaloperation> {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag);
private:
    _or() : cloneable(true) {}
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

// Calls fn with std::type_identity<T> of the value type of a script type in the list (bool,
// the numbers, string, date, time, timestamp); null for a type not in the list.
template <scriptType... Types, class Fn>
statement* withScriptType(int type, Fn&& fn) {
    statement* made = nullptr;
    auto one = [&](auto number, auto tag) {
        if (decltype(number)::value == type) made = fn(tag);
    };
    auto pick = [&](auto number) {
        constexpr scriptType n = decltype(number)::value;
        if constexpr (n == typeBool) one(number, std::type_identity<bool>{});
        else if constexpr (n == typeShort) one(number, std::type_identity<int16_t>{});
        else if constexpr (n == typeInt) one(number, std::type_identity<int32_t>{});
        else if constexpr (n == typeLong) one(number, std::type_identity<qx::long32>{});
        else if constexpr (n == typeUshort) one(number, std::type_identity<uint16_t>{});
        else if constexpr (n == typeUint) one(number, std::type_identity<uint32_t>{});
        else if constexpr (n == typeUlong) one(number, std::type_identity<qx::ulong32>{});
        else if constexpr (n == typeFloat) one(number, std::type_identity<float>{});
        else if constexpr (n == typeDouble) one(number, std::type_identity<double>{});
        else if constexpr (n == typeString) one(number, std::type_identity<qx::string>{});
        else if constexpr (n == typeDate) one(number, std::type_identity<qx::date>{});
        else if constexpr (n == typeTime) one(number, std::type_identity<qx::time>{});
        else if constexpr (n == typeTimestamp) one(number, std::type_identity<qx::timestamp>{});
        else static_assert(n == 1, "no value type for this script type number");
    };
    (pick(std::integral_constant<scriptType, Types>{}), ...);
    return made;
}

} // namespace qx::script
