// Loop passes computed from resolved variables. A while loop whose body holds only assignments,
// map writes and typed operators over literals, variables and map elements gets, when parsed,
// a tree of typed nodes over numbered cells. A run of the loop finds each cell (a block
// variable's value) once; an untraced pass then computes from the cells without exec, name
// lookups or generic values in between. Such a body can neither create, delete nor shadow a
// variable, so the cells stay the variables the ordinary road would find.
// A node that cannot answer exactly (a value of another type, a missing element, an operator
// that fails) answers null, before anything changed; its statement then runs the ordinary way,
// which gives the value or the error.
#pragma once
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>
#include "qx/genericValue.h"
#include "qx/scString.h"

namespace qx::script::plan {

// The most variables one planned loop reads or writes.
constexpr size_t kMaxCells = 16;

// The value cells of one run of a planned loop, by number.
using cells = qx::genericValue* const*;

// Plans hold plain values only: what a cell holds is then read and written in place.
template <class T>
inline constexpr bool isPlain = std::is_arithmetic_v<T> || std::is_enum_v<T>;

class node {
public:
    virtual ~node() = default;
};

// A typed value: where it is (a cell, the node, or local), or null when the node cannot tell.
template <class T>
class expr : public node {
public:
    virtual const T* eval(cells c, T& local) const = 0;
};

// A stored value found through the cells (a map's element), or null.
class stored : public node {
public:
    virtual const qx::genericValue* find(cells c) const = 0;
};

// A statement of the body; false: it must run the ordinary way (nothing changed yet).
class step : public node {
public:
    virtual bool run(cells c) const = 0;
};

// Collects the cells' names and owns the nodes while a plan is built.
class builder {
public:
    // The number of a block variable's cell; -1 past kMaxCells.
    int cell(const qx::scString& name) {
        for (size_t i = 0; i < mNames.size(); ++i)
            if (mNames[i] == name) return static_cast<int>(i);
        if (mNames.size() == kMaxCells) return -1;
        mNames.push_back(name);
        return static_cast<int>(mNames.size() - 1);
    }
    template <class N, class... A>
    const N* make(A&&... args) {
        auto n = std::make_unique<N>(std::forward<A>(args)...);
        const N* p = n.get();
        mNodes.push_back(std::move(n));
        return p;
    }
    std::vector<qx::scString>& names() { return mNames; }
    std::vector<std::unique_ptr<node>>& nodes() { return mNodes; }

private:
    std::vector<qx::scString> mNames;
    std::vector<std::unique_ptr<node>> mNodes;
};

// What nested statements offer a plan; each answers null when its own shape has no plan.
// A value computed as T.
template <class T>
class plansValue {
public:
    virtual const expr<T>* planValue(builder& b) const = 0;
protected:
    ~plansValue() = default;
};
// A value stored elsewhere.
class plansStored {
public:
    virtual const stored* planStored(builder& b) const = 0;
protected:
    ~plansStored() = default;
};
// A value written into a cell as the statement's execute writes it into a result that holds it.
class plansAssign {
public:
    virtual const step* planAssign(builder& b, int target) const = 0;
protected:
    ~plansAssign() = default;
};
// A statement of a body.
class plansStep {
public:
    virtual const step* planStep(builder& b) const = 0;
protected:
    ~plansStep() = default;
};

template <class T>
class constant final : public expr<T> {
public:
    explicit constant(const T& v) : mValue(v) {}
    const T* eval(cells, T&) const override { return &mValue; }
private:
    T mValue;
};

template <class T>
class variable final : public expr<T> {
public:
    explicit variable(int cell) : mCell(cell) {}
    const T* eval(cells c, T&) const override { return c[mCell]->template ptr<T>(); }
private:
    int mCell;
};

template <class T>
class storedAs final : public expr<T> {
public:
    explicit storedAs(const stored* s) : mStored(s) {}
    const T* eval(cells c, T&) const override {
        const qx::genericValue* v = mStored->find(c);
        return v ? v->template ptr<T>() : nullptr;
    }
private:
    const stored* mStored;
};

// A functor over two operands; a failure (thrown) is left to the ordinary road.
template <class F, class A1, class A2, class R>
class binary final : public expr<R> {
public:
    binary(const F& f, const expr<A1>* a, const expr<A2>* b) : mF(f), mA(a), mB(b) {}
    const R* eval(cells c, R& local) const override {
        A1 la{};
        A2 lb{};
        const A1* a = mA->eval(c, la);
        if (!a) return nullptr;
        const A2* b = mB->eval(c, lb);
        if (!b) return nullptr;
        try {
            local = mF(*a, *b);
        } catch (...) {
            return nullptr;
        }
        return &local;
    }
private:
    F mF;
    const expr<A1>* mA;
    const expr<A2>* mB;
};

// Into a cell that holds an R already.
template <class R>
class assign final : public step {
public:
    assign(const expr<R>* value, int target) : mValue(value), mTarget(target) {}
    bool run(cells c) const override {
        R* held = c[mTarget]->template ptr<R>();
        if (!held) return false;
        R local{};
        const R* r = mValue->eval(c, local);
        if (!r) return false;
        *held = *r;
        return true;
    }
private:
    const expr<R>* mValue;
    int mTarget;
};

// A whole loop: its condition and one step per child of its block body.
class program {
public:
    // Null when the condition or a child has no plan.
    static std::shared_ptr<const program> build(builder& b, const expr<bool>* condition,
                                                std::vector<const step*> steps) {
        if (!condition) return nullptr;
        for (const step* s : steps)
            if (!s) return nullptr;
        auto p = std::make_shared<program>();
        p->mNames = std::move(b.names());
        p->mNodes = std::move(b.nodes());
        p->mCondition = condition;
        p->mSteps = std::move(steps);
        return p;
    }
    // Finds every cell from the body's context: false when a name is no block variable
    // there (a parameter, a global context variable, missing), and the loop runs the ordinary way.
    template <class Lookup>
    bool resolve(Lookup&& blockVariable, qx::genericValue** out) const {
        for (size_t i = 0; i < mNames.size(); ++i)
            if (!(out[i] = blockVariable(mNames[i]))) return false;
        return true;
    }
    const expr<bool>& condition() const { return *mCondition; }
    const std::vector<const step*>& steps() const { return mSteps; }

private:
    std::vector<qx::scString> mNames;
    std::vector<std::unique_ptr<node>> mNodes;
    const expr<bool>* mCondition = nullptr;
    std::vector<const step*> mSteps;
};

} // namespace qx::script::plan
