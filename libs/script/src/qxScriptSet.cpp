// Arrays (createarray, sizeofarray, addtoarray, arrayelement), the map factory entries, and
// the module factory of the collection statements.
#include "qxScriptSet.h"
#include "qxScriptControl.h"
#include "qxScriptFactories.h"

namespace qx::script {

namespace {

// A null m counts as not deeper, so the caller can pass the pointer for each key type in turn and
// only the one that matches the value's type does a walk. Calls back into nestedDeeperThan for the
// entries, so arrays and maps mixed in one another share one count of levels.
template <class M>
bool mapDeeperThan(const M* m, int levels) {
    if (!m) return false;
    // The map itself uses up one level, so with none left even an empty map is too deep.
    if (levels <= 0) return true;
    for (const auto& entry : *m)
        if (nestedDeeperThan(entry.second, levels - 1)) return true;
    return false;
}

} // namespace

// Walks down one level per container and stops at the first branch that goes too deep, so its own
// recursion is bounded by levels whatever the value holds. With levels 1, an array of numbers
// answers false; an array holding an empty array answers true, since the inner one meets levels 0.
// A value within the limit is walked completely, so the cost grows with its elements.
bool nestedDeeperThan(const qx::genericValue& v, int levels) {
    // Most values put into containers are plain: settled by the type's address alone.
    if (v.isEmpty() || v.is<int32_t>() || v.is<qx::string>() || v.is<double>() || v.is<bool>()) return false;
    if (const scriptArray* a = v.ptr<scriptArray>()) {
        if (levels <= 0) return true;
        for (const qx::genericValue& e : *a)
            if (nestedDeeperThan(e, levels - 1)) return true;
        return false;
    }
    // These are the key types that byKey can create. A map with a further key type would pass here
    // as a plain value, and its nesting would go uncounted, unless it is added to this chain.
    return mapDeeperThan(v.ptr<scriptMap<int16_t>>(), levels) || mapDeeperThan(v.ptr<scriptMap<int32_t>>(), levels) ||
           mapDeeperThan(v.ptr<scriptMap<qx::long32>>(), levels) || mapDeeperThan(v.ptr<scriptMap<qx::string>>(), levels);
}

namespace {

// Without a parameter it gives an empty array; with one it gives a new array filled from an
// iterator object or from another array.
class createArray : public cloneable<createArray> {
public:
    static statement* createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
        // The pointer owns the unfinished statement until release, so a creationFailure thrown in
        // between frees it.
        qx::autoPtr<createArray> s(new createArray);
        if (!params.empty()) {
            s->mpSource.reset(valueProvider::createFrom(params[0], parseFlag));
            if (!s->mpSource) creationFailure(u"createArray:::createFrom: error parsing \"%s\"", params[0].c_str());
        }
        return s.release();
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        if (!mpSource) {
            result = qx::genericValue(scriptArray());
            return;
        }
        qx::genericValue source;
        if (!mpSource->getValue(context, source)) execError(this, u"error retrieving iterator");

        qx::intrface::interfaceptr<qx::intrface::unknown> object;
        scriptArray elements;
        // The object is tried first. When the source gives an array instead, elements is already
        // filled here and object stays invalid, so the walk below is skipped.
        if (!source.getValue(object) && !source.getValue(elements)) {
            qx::string text;
            if (source.getValue(text)) execError(this, u"error converting \"%s\" to an iterator - object", text.c_str());
            execError(this, u"error converting variable to an iterator - object");
        }
        if (object.isValid()) {
            // Counted first, so the filling pass does not reallocate.
            size_t count = 0;
            walkForwardIterator(object, [&count](const qx::genericValue&) {
                ++count;
                return false;
            });
            // The count only sizes the storage: if the second walk gives more items than the
            // first, push_back still takes them.
            elements.reserve(count);
            walkForwardIterator(object, [&elements](const qx::genericValue& item) {
                elements.push_back(item);
                return false;
            });
        }
        result = qx::genericValue(std::move(elements));
    }

private:
    createArray() = default;
    operand mpSource;
};

class sizeOfArray : public containerStatement<sizeOfArray> {
public:
    static statement* createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int) {
        if (params.empty()) creationFailure(u"sizeOfArray::createFrom: number of parameters < 1");
        qx::autoPtr<sizeOfArray> s(new sizeOfArray);
        // The parameter is kept as a variable name and looked up at each run, so the array may be
        // created after this statement is parsed.
        s->setName(params[0], u"sizeOfSet::createFrom: error parsing \"%s\"");
        return s.release();
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        containerRef<scriptArray> array(context, mName);
        if (!array.get()) execError(this, u"Error retrieving array");
        const size_t n = array.get()->size();
        // A script "ulong" is 32 bits wide; larger counts cannot be told.
        if (n > 0xFFFFFFFFu) execError(this, u"Error retrieving array");
        // A result that holds a value keeps its type and takes the count converted.
        if (!result.setValue(static_cast<qx::ulong32>(n))) throw false;
    }

private:
    sizeOfArray() = default;
};

// Changes the array inside its variable and leaves the result as it was handed in.
class addToArray : public containerStatement<addToArray> {
public:
    static statement* createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
        static constexpr qx::formatString<const char16_t*> parseMessage = u"addToArray::createFrom: error parsing \"%s\"";
        if (params.size() < 2) creationFailure(u"addToArray::createFrom: number of parameters < 2");
        qx::autoPtr<addToArray> s(new addToArray);
        s->setName(params[0], parseMessage);
        s->mpValue.reset(provider(params[1], parseFlag, parseMessage));
        return s.release();
    }

    void execute(codecontext& context, qx::genericValue&) const override {
        containerRef<scriptArray> array(context, mName);
        // Checked before the operand runs, so a missing array is reported without any effect of
        // evaluating the value.
        if (!array.get()) execError(this, u"Error retrieving array");
        if (!mpValue) execError(this, u"Error retrieving value(1)");
        qx::genericValue value;
        if (!operandValue(mpValue, context, value)) execError(this, u"Error retrieving value(2)");
        // Fetched again because the operand may have assigned something else to the variable,
        // which would leave a pointer taken earlier dangling.
        scriptArray* a = array.get();
        if (!a) execError(this, u"Error retrieving array");
        // The value will lie one level below the array, hence one less than the limit: a value
        // nested 255 deep makes an array of 256 and is accepted, one nested 256 deep is refused.
        // The check stands before push_back, so a refusal leaves the array unchanged.
        if (nestedDeeperThan(value, kMaxValueNesting - 1)) execError(this, u"values nested too deeply");
        a->push_back(std::move(value));
    }

private:
    addToArray() = default;
    operand mpValue;
};

// Gives a copy of one element, counted from zero; an index outside the array is an error, unlike
// findInMap, where a missing key leaves the result alone.
class arrayElement : public containerStatement<arrayElement> {
public:
    static statement* createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
        static constexpr qx::formatString<const char16_t*> parseMessage = u"arrayElement::createFrom: error parsing \"%s\"";
        if (params.size() < 2) creationFailure(u"arrayElement::createFrom: number of parameters < 2");
        qx::autoPtr<arrayElement> s(new arrayElement);
        s->setName(params[0], parseMessage);
        s->mpIndex.reset(provider(params[1], parseFlag, parseMessage));
        return s.release();
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        containerRef<scriptArray> array(context, mName);
        if (!array.get()) execError(this, u"Error retrieving array");
        if (!mpIndex) execError(this, u"Error retrieving index (1)");
        uint32_t index = 0;
        if (!operandValueAs(mpIndex, context, index)) execError(this, u"Error retrieving index (2)");
        // Both the pointer and the size must be read after the index operand, which may have
        // replaced or shortened the array.
        const scriptArray* a = array.get();
        if (!a) execError(this, u"Error retrieving array");
        // The index is unsigned, so this one comparison covers both ends: with 3 elements, 0 to 2
        // pass and 3 fails, and an empty array refuses every index.
        if (index >= a->size()) execError(this, u"index bigger than array size");
        result = (*a)[index];
    }

private:
    arrayElement() = default;
    operand mpIndex;
};

// The key type of a map statement: short, int, long or string.
enum class keyKind { none, s16, s32, l32, text };

// Reads only the first type argument. Each none has told its diagnostic here, because byKey then
// answers null silently.
keyKind mapKeyKind(const std::vector<qx::string>& types) {
    if (types.empty()) {
        parseDiagnostic(u"mapstatement:::createFrom: missing datatype");
        return keyKind::none;
    }
    switch (parseScriptType(types[0])) {
    case typeShort: return keyKind::s16;
    case typeInt: return keyKind::s32;
    case typeLong: return keyKind::l32;
    case typeString: return keyKind::text;
    default:
        parseDiagnostic(u"mapstatement:::createFrom: invalid datatype %s", types[0].c_str());
        return keyKind::none;
    }
}

// Turns the key kind, known only at run time, into a template argument. The null pointer handed to
// make carries nothing but its type and must not be dereferenced; make is instantiated once for
// each key type.
template <template <class> class Stmt, class Make>
statement* byKey(keyKind kind, Make&& make) {
    switch (kind) {
    case keyKind::s16: return make(static_cast<Stmt<int16_t>*>(nullptr));
    case keyKind::s32: return make(static_cast<Stmt<int32_t>*>(nullptr));
    case keyKind::l32: return make(static_cast<Stmt<qx::long32>*>(nullptr));
    case keyKind::text: return make(static_cast<Stmt<qx::string>*>(nullptr));
    default: return nullptr;
    }
}

// Gives the createFrom of an array statement the signature that the table's entries share.
template <class S>
statement* arrayStatement(const builtin::moduleName&, const std::vector<qx::string>& types,
                          const std::vector<qx::string>& params, int parseFlag) {
    return S::createFrom(types, params, parseFlag);
}

// The map statement of the key type that the first type argument names.
template <template <class> class Stmt>
statement* mapStatement(const builtin::moduleName&, const std::vector<qx::string>& types,
                        const std::vector<qx::string>& params, int parseFlag) {
    return byKey<Stmt>(mapKeyKind(types), [&](auto* tag) -> statement* {
        // Recovers the statement class from the tag's type and calls its static createFrom, so no
        // object is needed.
        return std::remove_pointer_t<decltype(tag)>::createFrom(types, params, parseFlag);
    });
}

// The module's names and the factory of each.
constexpr builtin::moduleName kNames[] = {
    {u"createarray", &arrayStatement<createArray>},
    {u"sizeofarray", &arrayStatement<sizeOfArray>},
    {u"addtoarray", &arrayStatement<addToArray>},
    {u"arrayelement", &arrayStatement<arrayElement>},
    {u"createmap", &mapStatement<createMap>},
    {u"insertintomap", &mapStatement<insertIntoMap>},
    {u"findinmap", &mapStatement<findInMap>},
};

} // namespace

// The table picks the factory, and for maps the type argument then picks the class:
// "insertintomap" with a first type that parses as typeLong goes through mapStatement and
// keyKind::l32 to insertIntoMap<qx::long32>::createFrom.
statement* createScriptSet(const qx::string& name, const std::vector<qx::string>& types,
                           const std::vector<qx::string>& params, int parseFlag) {
    return builtin::createByName(kNames, name, types, params, parseFlag);
}

} // namespace qx::script
