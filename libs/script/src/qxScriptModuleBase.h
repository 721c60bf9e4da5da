// Shared pieces of the built-in modules: the named-parameter function base, the creation of
// positional operands and the creation reports.
#pragma once
#include <memory>
#include <string_view>
#include <type_traits>
#include "qxScriptFactories.h"
#include "qxScriptProviders.h"

namespace qx::script::builtin {

// A statement still under construction: dropped through destroy() unless released.
struct statementDeleter {
    void operator()(statement* s) const {
        if (s) s->destroy();
    }
};
template <class S>
using building = std::unique_ptr<S, statementDeleter>;


// A named-parameter built-in: creation binds the parameter texts by position to the declared
// names; clone copies the text and the parameter map. Base carries steps several functions
// share and must itself be a scriptbasesinglefunction.
template <class Derived, class Base = scriptbasesinglefunction>
class namedFunction : public cloneable<Derived, Base> {
    static_assert(std::is_base_of_v<scriptbasesinglefunction, Base>);

public:
    // A bound statement from a parameter rule: names separated by blanks, "?" after an
    // optional one ("path file?"). A binding failure destroys it and passes on.
    static statement* makeByRule(const std::vector<qx::string>& params, int parseFlag, const char16_t* function,
                                 std::u16string_view rule) {
        std::vector<qx::string> names;
        std::vector<singlefunction::paramDecl> declared;
        for (size_t start = 0; start < rule.size();) {
            size_t end = rule.find(u' ', start);
            if (end == std::u16string_view::npos) end = rule.size();
            std::u16string_view word = rule.substr(start, end - start);
            start = end + 1;
            if (word.empty()) continue;
            const bool optional = word.back() == u'?';
            if (optional) word.remove_suffix(1);
            names.emplace_back(word);
            declared.push_back({nullptr, !optional});
        }
        for (size_t i = 0; i < names.size(); ++i) declared[i].name = names[i].c_str();
        building<Derived> s(new Derived);
        s->parseDeclared(function, params, parseFlag, declared);
        return s.release();
    }

    // make(params, flag, u"fn", u"a", true, u"b", false): a bound statement; a binding failure
    // destroys it and passes on.
    template <class... Decl>
    static statement* make(const std::vector<qx::string>& params, int parseFlag, const char16_t* function,
                           Decl... decl) {
        building<Derived> s(new Derived);
        s->parse(function, params, parseFlag, decl..., nullptr);
        return s.release();
    }

protected:
    bool readText(const char16_t* name, codecontext& context, qx::string& out) const {
        return this->getParamValueAs(name, context, out);
    }

    // The parameter's value converted into out; out keeps its default when that fails.
    template <class T>
    void readOr(const char16_t* name, codecontext& context, T& out) const {
        qx::genericValue v;
        if (this->getParamValue(name, context, v)) v.getValue(out);
    }
};

// One name of a module's table: the factory of its statement, and for a named-parameter
// function the name its messages use and its parameter rule (see makeByRule); variant is a
// number the factory passes on to the statement (a unit, a part, a scope).
struct moduleName {
    using factory = statement* (*)(const moduleName& entry, const std::vector<qx::string>& types,
                                   const std::vector<qx::string>& params, int parseFlag);
    std::u16string_view name;
    factory create;
    const char16_t* function = nullptr;
    std::u16string_view rule = {};
    int variant = 0;
};

// The statement of the table's entry for name; null for a name the table does not hold.
template <size_t N>
statement* createByName(const moduleName (&table)[N], const qx::string& name, const std::vector<qx::string>& types,
                        const std::vector<qx::string>& params, int parseFlag) {
    const std::u16string_view n(name);
    for (const moduleName& e : table)
        if (e.name == n) return e.create(e, types, params, parseFlag);
    return nullptr;
}

// The factory of a named-parameter function S.
template <class S>
statement* named(const moduleName& e, const std::vector<qx::string>&, const std::vector<qx::string>& params,
                 int parseFlag) {
    return S::makeByRule(params, parseFlag, e.function, e.rule);
}

// The factory of a statement without parameters.
template <class S>
statement* plain(const moduleName&, const std::vector<qx::string>&, const std::vector<qx::string>&, int) {
    return new S;
}

// The factory of a statement that makes its positional operands itself.
template <class S>
statement* positional(const moduleName&, const std::vector<qx::string>&, const std::vector<qx::string>& params,
                      int parseFlag) {
    return S::createFrom(params, parseFlag);
}

// The provider of one operand text for a statement under construction. A text that yields no
// provider is reported with report (a format with one "%s") and the statement destroyed;
// the caller then sees the thrown false. Exceptions of the provider's parse destroy it too.
inline valueProvider* makeOperand(statement* owner, const qx::string& text, int parseFlag,
                                  qx::formatString<const char16_t*> report) {
    valueProvider* vp = nullptr;
    try {
        vp = valueProvider::createFrom(text, parseFlag);
    } catch (...) {
        owner->destroy();
        throw;
    }
    if (!vp) {
        owner->destroy();
        creationFailure(report, text.c_str());
    }
    return vp;
}

// A statement over one operand, made from the first parameter text.
template <class Derived>
class unaryStatement : public cloneable<Derived> {
protected:
    // Takes over s: it gets its operand, or is destroyed and the creation reported.
    static statement* withOperand(Derived* s, const std::vector<qx::string>& params, int parseFlag,
                                  const char16_t* countReport, qx::formatString<const char16_t*> parseReport) {
        building<Derived> owned(s);
        if (params.empty()) creationFailure(u"%s", countReport);
        owned->mOperand.reset(valueProvider::createFrom(params[0], parseFlag));
        if (!owned->mOperand) creationFailure(parseReport, params[0].c_str());
        return owned.release();
    }

    operand mOperand;
};

template <class T>
bool readOperand(const operand& p, codecontext& context, T& out) {
    return p && p->getValueAs(context, out);
}

} // namespace qx::script::builtin
