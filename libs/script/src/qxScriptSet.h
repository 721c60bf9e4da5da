// Arrays and maps: container values held by variables and changed in place, element copies
// in and out. Map statements are templates over the key type (short, int, long, string).
#pragma once
#include <cstdint>
#include <map>
#include <typeinfo>
#include <utility>
#include <vector>
#include "qxScriptModuleBase.h"
#include "qxScriptOps.h"
#include "qxScriptVars.h"

namespace qx::script {

using scriptArray = std::vector<qx::genericValue>;
template <class K>
using scriptMap = std::map<K, qx::genericValue>;

// Copying and releasing a value recurse once per level of arrays and maps inside one another;
// scripts cannot nest them deeper than this, so no thread runs out of stack on them.
constexpr int kMaxValueNesting = 256;
// True when v holds arrays or maps nested more than levels deep.
bool nestedDeeperThan(const qx::genericValue& v, int levels);

// The variable that holds a container. The value stays alive for the whole statement even
// when an operand replaces or removes the variable; the container is looked up again (by type)
// after the operands ran, so the statement never works on a freed container. A block variable
// outlives anything the operands run (blocks nest strictly, their values are assigned in
// place), so only a parameter or global context variable is held by a shared reference.
template <class C>
class containerRef {
public:
    containerRef(codecontext& context, const qx::scString& name) : mpValue(context.blockVariablePtr(name)) {
        if (!mpValue) {
            mHeld = context.variableAddress(name);
            mpValue = mHeld.get();
        }
    }
    C* get() const { return mpValue ? mpValue->template ptr<C>() : nullptr; }
private:
    qx::genericValue* mpValue;
    qx::sharedPtr<qx::genericValue> mHeld;
};

template <class K>
class createMap : public cloneable<createMap<K>> {
public:
    static statement* createFrom(const std::vector<qx::string>&, const std::vector<qx::string>&, int) {
        return new createMap;
    }
    void execute(codecontext&, qx::genericValue& result) const override { result = qx::genericValue(scriptMap<K>()); }
};

// The variable name that array and map statements work on, and their operand creation.
template <class Derived>
class containerStatement : public cloneable<Derived> {
protected:

    // Fills the name from the first parameter (not evaluated).
    void setName(const qx::string& text, qx::formatString<const char16_t*> parseMessage) {
        mName = qx::scString::createFrom(text);
        if (mName.empty()) creationFailure(parseMessage, text.c_str());
    }
    static valueProvider* provider(const qx::string& text, int parseFlag, qx::formatString<const char16_t*> parseMessage) {
        valueProvider* p = valueProvider::createFrom(text, parseFlag);
        if (!p) creationFailure(parseMessage, text.c_str());
        return p;
    }

    qx::scString mName;
};

// The key operand of a map statement: read as K the way the operators read theirs (a literal
// once, a variable in place, a nested operator straight into K); a conversion that throws
// passes on, as it did through the generic read.
template <class K>
using mapKey = opsimpl::typedOperand<K, false>;

template <class K>
class insertIntoMap : public containerStatement<insertIntoMap<K>>, public plan::plansStep {
public:
    static statement* createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
        static qx::formatString<const char16_t*> parseMessage = u"insertIntoMap::createFrom: error parsing \"%s\"";
        if (params.size() < 3) creationFailure(u"insertIntoMap::createFrom: number of parameters < 3");
        qx::autoPtr<insertIntoMap> s(new insertIntoMap);
        s->setName(params[0], parseMessage);
        s->mKey.reset(insertIntoMap::provider(params[1], parseFlag, parseMessage));
        s->mpValue.reset(insertIntoMap::provider(params[2], parseFlag, parseMessage));
        const statement* nested = s->mpValue.nested();
        s->mValueIsVariable = nested && typeid(*nested) == typeid(getVariable);
        s->mValueIsPure = s->mValueIsVariable || dynamic_cast<const constantProvider*>(s->mpValue.get());
        return s.release();
    }

    void execute(codecontext& context, qx::genericValue&) const override {
        containerRef<scriptMap<K>> map(context, this->mName);
        if (!map.get()) statement::execError(this, u"Map not found");
        const bool direct = !execTraced();
        K local{};
        const K* key = nullptr;
        // In place only when reading the value cannot change the key's variable.
        if (mKey.fetch(context, direct, mValueIsPure, local, key) != opsimpl::fetched)
            statement::execError(this, u"Error retrieving key");
        // A bare variable is copied from its storage straight into the element.
        if (mValueIsVariable && direct) {
            if (const qx::genericValue* stored = static_cast<const getVariable*>(mpValue.nested())->find(context)) {
                store(map.get(), *key, *stored);
                return;
            }
        }
        qx::genericValue value;
        if (!operandValue(mpValue, context, value)) statement::execError(this, u"Error retrieving value");
        store(map.get(), *key, std::move(value));
    }

    // A key with a plan and a value that is a bare block variable.
    __attribute__((cold)) const plan::step* planStep(plan::builder& b) const override {
        if (!mValueIsVariable) return nullptr;
        const auto* value = static_cast<const getVariable*>(mpValue.nested());
        if (!value->searchesBlocks()) return nullptr;
        const plan::expr<K>* key = mKey.planned(b);
        const int map = b.cell(this->mName);
        const int cell = b.cell(value->name());
        if (!key || map < 0 || cell < 0) return nullptr;
        return b.make<write>(*this, map, key, cell);
    }

private:
    insertIntoMap() = default;

    // What execute does on the direct road with the key computed and the value in its cell;
    // the store's failure leaves as exec gives it.
    class write final : public plan::step {
    public:
        write(const insertIntoMap& s, int map, const plan::expr<K>* key, int value)
            : mStatement(s), mMap(map), mKey(key), mValue(value) {}
        bool run(plan::frame& f) const override {
            scriptMap<K>* m = f.cells[mMap]->template ptr<scriptMap<K>>();
            if (!m) return false;
            K local{};
            const K* key = mKey->eval(f, local);
            if (!key) return false;
            try {
                const auto known = plan::hinted(f, mMap, m, *key);
                plan::remember(f, mMap, m, mStatement.store(m, *key, *f.cells[mValue], known != m->end() ? &known : nullptr));
            } catch (...) {
                rethrowFromExec(mStatement.text());
            }
            return true;
        }
    private:
        const insertIntoMap& mStatement;
        int mMap;
        const plan::expr<K>* mKey;
        int mValue;
    };

    // An existing element takes the value in its own storage (the map gets no node and loses
    // none); a new one is made from it. A copy that fails leaves the map as it was. known: the
    // key's element when the caller knows it. Answers the element.
    template <class V>
    typename scriptMap<K>::iterator store(scriptMap<K>* m, const K& key, V&& value,
                                          const typename scriptMap<K>::iterator* known = nullptr) const {
        if (!m) statement::execError(this, u"Map not found");
        if (nestedDeeperThan(value, kMaxValueNesting - 1)) statement::execError(this, u"values nested too deeply");
        if (known) {
            (*known)->second = std::forward<V>(value);
            return *known;
        }
        auto it = m->lower_bound(key);
        if (it != m->end() && !m->key_comp()(key, it->first)) it->second = std::forward<V>(value);
        else it = m->emplace_hint(it, key, std::forward<V>(value));
        return it;
    }

    mapKey<K> mKey;
    operand mpValue;
    bool mValueIsVariable = false;  // a bare word
    bool mValueIsPure = false;      // a bare word or a literal
};

template <class K>
class findInMap : public containerStatement<findInMap<K>>, public readsStored, public plan::plansStored {
public:
    static statement* createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
        static qx::formatString<const char16_t*> parseMessage = u"findInMap::createFrom: error parsing \"%s\"";
        if (params.size() < 2) creationFailure(u"findInMap::createFrom: number of parameters < 2");
        qx::autoPtr<findInMap> s(new findInMap);
        s->setName(params[0], parseMessage);
        s->mKey.reset(findInMap::provider(params[1], parseFlag, parseMessage));
        return s.release();
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        // A missing key leaves the result as it was handed in.
        if (const qx::genericValue* found = find(context, !execTraced())) result = *found;
    }

    const qx::genericValue* storedValue(codecontext& context) const override { return find(context, true); }

    __attribute__((cold)) const plan::stored* planStored(plan::builder& b) const override {
        const plan::expr<K>* key = mKey.planned(b);
        const int map = b.cell(this->mName);
        return key && map >= 0 ? b.make<element>(map, key) : nullptr;
    }

private:
    findInMap() = default;

    // The element of the key in the map held by a cell; null for no such map or element.
    class element final : public plan::stored {
    public:
        element(int map, const plan::expr<K>* key) : mMap(map), mKey(key) {}
        const qx::genericValue* find(plan::frame& f) const override {
            scriptMap<K>* m = f.cells[mMap]->template ptr<scriptMap<K>>();
            if (!m) return nullptr;
            K local{};
            const K* key = mKey->eval(f, local);
            if (!key) return nullptr;
            auto it = plan::hinted(f, mMap, m, *key);
            if (it == m->end()) it = m->find(*key);
            if (it == m->end()) return nullptr;
            plan::remember(f, mMap, m, it);
            return &it->second;
        }
    private:
        int mMap;
        const plan::expr<K>* mKey;
    };

    // The element of the key, or null; valid until the map changes.
    const qx::genericValue* find(codecontext& context, bool direct) const {
        containerRef<scriptMap<K>> map(context, this->mName);
        if (!map.get()) statement::execError(this, u"Map not found");
        K local{};
        const K* key = nullptr;
        if (mKey.fetch(context, direct, true, local, key) != opsimpl::fetched)
            statement::execError(this, u"Error retrieving key");
        const scriptMap<K>* m = map.get();
        if (!m) statement::execError(this, u"Map not found");
        auto it = m->find(*key);
        return it == m->end() ? nullptr : &it->second;
    }

    mapKey<K> mKey;
};

} // namespace qx::script
