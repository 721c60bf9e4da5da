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
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>
#include "qx/genericValue.h"
#include "qx/scString.h"

namespace qx::script::plan {

// The most variables one planned loop reads or writes.
constexpr size_t kMaxCells = 16;

// What one run of a planned loop keeps: the value cells by number and, for a cell that holds
// a map, the element last found or made in it. Nothing in such a run replaces a map that a
// cell holds or takes an element out of it, so a remembered element stays that map's own; it
// is used only for the same map and an equal key, so it is the element a search would find.
// Filled by program::resolve for the plan's own cells only.
struct frame {
    qx::genericValue* cells[kMaxCells];
    const void* hintMap[kMaxCells];
    alignas(void*) unsigned char hint[kMaxCells][sizeof(void*)];
};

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
    virtual const T* eval(frame& f, T& local) const = 0;
};

// A stored value found through the cells (a map's element), or null.
class stored : public node {
public:
    virtual const qx::genericValue* find(frame& f) const = 0;
};

// A statement of the body; false: it must run the ordinary way (nothing changed yet).
class step : public node {
public:
    virtual bool run(frame& f) const = 0;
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
    const T* eval(frame&, T&) const override { return &mValue; }
    const T& value() const { return mValue; }
private:
    T mValue;
};

template <class T>
class variable final : public expr<T> {
public:
    explicit variable(int cell) : mCell(cell) {}
    const T* eval(frame& f, T&) const override { return f.cells[mCell]->template ptr<T>(); }
    int cell() const { return mCell; }
private:
    int mCell;
};

template <class T>
class storedAs final : public expr<T> {
public:
    explicit storedAs(const stored* s) : mStored(s) {}
    const T* eval(frame& f, T&) const override {
        const qx::genericValue* v = mStored->find(f);
        return v ? v->template ptr<T>() : nullptr;
    }
private:
    const stored* mStored;
};

// An operator's operand: a literal and a variable are read in the operator's own node,
// anything else through its node.
template <class T>
class operandRef {
public:
    explicit operandRef(const expr<T>* e) : mNode(e) {
        if (const auto* c = dynamic_cast<const constant<T>*>(e)) {
            mKind = literal;
            mValue = c->value();
        } else if (const auto* v = dynamic_cast<const variable<T>*>(e)) {
            mKind = cell;
            mCell = v->cell();
        }
    }
    __attribute__((always_inline)) const T* get(frame& f, T& local) const {
        if (mKind == cell) return f.cells[mCell]->template ptr<T>();
        if (mKind == literal) return &mValue;
        return mNode->eval(f, local);
    }
private:
    enum kind { node, literal, cell };
    kind mKind = node;
    int mCell = 0;
    T mValue{};
    const expr<T>* mNode;
};

// A functor over two operands; a failure (thrown) is left to the ordinary road.
template <class F, class A1, class A2, class R>
class binary final : public expr<R> {
public:
    binary(const F& f, const expr<A1>* a, const expr<A2>* b) : mF(f), mA(a), mB(b) {}
    const R* eval(frame& f, R& local) const override { return compute(f, local); }
    __attribute__((always_inline)) const R* compute(frame& f, R& local) const {
        A1 la{};
        A2 lb{};
        const A1* a = mA.get(f, la);
        if (!a) return nullptr;
        const A2* b = mB.get(f, lb);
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
    operandRef<A1> mA;
    operandRef<A2> mB;
};

// An operator's value into a cell that holds an R already.
template <class F, class A1, class A2, class R>
class assign final : public step {
public:
    assign(const binary<F, A1, A2, R>* value, int target) : mValue(value), mTarget(target) {}
    bool run(frame& f) const override {
        R* held = f.cells[mTarget]->template ptr<R>();
        if (!held) return false;
        R local{};
        const R* r = mValue->compute(f, local);
        if (!r) return false;
        *held = *r;
        return true;
    }
private:
    const binary<F, A1, A2, R>* mValue;
    int mTarget;
};

// The element of key in the map that cell holds when it is the one remembered for that map or
// the next one (keys read in order); else end, and the caller searches.
template <class M>
typename M::iterator hinted(const frame& f, int cell, M* m, const typename M::key_type& key) {
    using iterator = typename M::iterator;
    static_assert(sizeof(iterator) == sizeof(f.hint[cell]) && std::is_trivially_copyable_v<iterator>);
    if (f.hintMap[cell] != m) return m->end();
    iterator it;
    std::memcpy(static_cast<void*>(&it), f.hint[cell], sizeof it);
    const auto less = m->key_comp();
    for (int near = 0; near < 2 && it != m->end(); ++near, ++it) {
        if (less(key, it->first)) break;
        if (!less(it->first, key)) return it;
    }
    return m->end();
}
template <class M>
void remember(frame& f, int cell, const M* m, typename M::iterator it) {
    f.hintMap[cell] = m;
    std::memcpy(f.hint[cell], static_cast<const void*>(&it), sizeof it);
}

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
    bool resolve(Lookup&& blockVariable, frame& f) const {
        for (size_t i = 0; i < mNames.size(); ++i) {
            if (!(f.cells[i] = blockVariable(mNames[i]))) return false;
            f.hintMap[i] = nullptr;
            std::memset(f.hint[i], 0, sizeof f.hint[i]);
        }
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
