// Shared pieces of the built-in modules: the named-parameter function base, the creation of
// positional operands and the creation reports.
#pragma once
#include <memory>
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

using qx::script::cloneOf;

// A named-parameter built-in: creation binds the parameter texts by position to the declared
// names; clone copies the text and the parameter map. Base carries steps several functions
// share and must itself be a scriptbasesinglefunction.
template <class Derived, class Base = scriptbasesinglefunction>
class namedFunction : public Base {
    static_assert(std::is_base_of_v<scriptbasesinglefunction, Base>);

public:
    statement* clone() const override { return new Derived(static_cast<const Derived&>(*this)); }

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
class unaryStatement : public scriptbasestatement {
protected:
    unaryStatement() = default;
    unaryStatement(const unaryStatement& o) : scriptbasestatement(o), mOperand(cloneOf(o.mOperand)) {}

    // Takes over s: it gets its operand, or is destroyed and the creation reported.
    static statement* withOperand(unaryStatement* s, const std::vector<qx::string>& params, int parseFlag,
                                  const char16_t* countReport, qx::formatString<const char16_t*> parseReport) {
        building<unaryStatement> owned(s);
        if (params.empty()) creationFailure(u"%s", countReport);
        owned->mOperand.reset(valueProvider::createFrom(params[0], parseFlag));
        if (!owned->mOperand) creationFailure(parseReport, params[0].c_str());
        return owned.release();
    }

    qx::autoPtr<valueProvider> mOperand;
};

template <class T>
bool readOperand(const qx::autoPtr<valueProvider>& p, codecontext& context, T& out) {
    return p && p->getValueAs(context, out);
}

} // namespace qx::script::builtin
