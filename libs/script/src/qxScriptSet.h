// Arrays and maps: container values held by variables and changed in place, element copies
// in and out. Map statements are templates over the key type (short, int, long, string).
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>
#include "qxScriptModuleBase.h"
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

template <class K>
class insertIntoMap : public containerStatement<insertIntoMap<K>> {
public:
    static statement* createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
        static qx::formatString<const char16_t*> parseMessage = u"insertIntoMap::createFrom: error parsing \"%s\"";
        if (params.size() < 3) creationFailure(u"insertIntoMap::createFrom: number of parameters < 3");
        qx::autoPtr<insertIntoMap> s(new insertIntoMap);
        s->setName(params[0], parseMessage);
        s->mpKey.reset(insertIntoMap::provider(params[1], parseFlag, parseMessage));
        s->mpValue.reset(insertIntoMap::provider(params[2], parseFlag, parseMessage));
        return s.release();
    }

    void execute(codecontext& context, qx::genericValue&) const override {
        containerRef<scriptMap<K>> map(context, this->mName);
        if (!map.get()) statement::execError(this, u"Map not found");
        K key{};
        if (!operandValueAs(mpKey, context, key)) statement::execError(this, u"Error retrieving key");
        qx::genericValue value;
        if (!operandValue(mpValue, context, value)) statement::execError(this, u"Error retrieving value");
        scriptMap<K>* m = map.get();
        if (!m) statement::execError(this, u"Map not found");
        if (nestedDeeperThan(value, kMaxValueNesting - 1)) statement::execError(this, u"values nested too deeply");
        (*m)[key] = std::move(value);
    }

private:
    insertIntoMap() = default;
    operand mpKey;
    operand mpValue;
};

template <class K>
class findInMap : public containerStatement<findInMap<K>> {
public:
    static statement* createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
        static qx::formatString<const char16_t*> parseMessage = u"findInMap::createFrom: error parsing \"%s\"";
        if (params.size() < 2) creationFailure(u"findInMap::createFrom: number of parameters < 2");
        qx::autoPtr<findInMap> s(new findInMap);
        s->setName(params[0], parseMessage);
        s->mpKey.reset(findInMap::provider(params[1], parseFlag, parseMessage));
        return s.release();
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        containerRef<scriptMap<K>> map(context, this->mName);
        if (!map.get()) statement::execError(this, u"Map not found");
        K key{};
        if (!operandValueAs(mpKey, context, key)) statement::execError(this, u"Error retrieving key");
        const scriptMap<K>* m = map.get();
        if (!m) statement::execError(this, u"Map not found");
        auto it = m->find(key);
        // A missing key leaves the result as it was handed in.
        if (it != m->end()) result = it->second;
    }

private:
    findInMap() = default;
    operand mpKey;
};

} // namespace qx::script
