// Shared pieces of the built-in modules: the named-parameter function base and the
// creation of positional operands.
#pragma once
#include "qxScriptFactories.h"

namespace qx::script::builtin {

// A named-parameter built-in: creation binds the parameter texts by position to the declared
// names; clone copies the text and the parameter map.
template <class Derived>
class namedFunction : public scriptbasesinglefunction {
public:
    statement* clone() const override { return new Derived(static_cast<const Derived&>(*this)); }

    // make(params, flag, u"fn", u"a", true, u"b", false): a bound statement; a binding failure
    // destroys it and passes on.
    template <class... Decl>
    static statement* make(const std::vector<qx::string>& params, int parseFlag, const char16_t* function,
                           Decl... decl) {
        Derived* s = new Derived;
        try {
            s->parse(function, params, parseFlag, decl..., nullptr);
        } catch (...) {
            s->destroy();
            throw;
        }
        return s;
    }

protected:
    bool readText(const char16_t* name, codecontext& context, qx::string& out) const {
        return getParamValueAs(name, context, out);
    }
};

// The provider of one operand text for a statement under construction. A text that yields no
// provider is reported with report (a format with one "%s") and the statement destroyed;
// the caller then sees the thrown false. Exceptions of the provider's parse destroy it too.
inline valueProvider* makeOperand(statement* owner, const qx::string& text, int parseFlag, const char16_t* report) {
    valueProvider* vp = nullptr;
    try {
        vp = valueProvider::createFrom(text, parseFlag);
    } catch (...) {
        owner->destroy();
        throw;
    }
    if (!vp) {
        qx::assertMsg(report, text.c_str());
        owner->destroy();
        throw false;
    }
    return vp;
}

// A report through the assertion channel, then the thrown false that the parser wraps.
[[noreturn]] inline void creationFailure(const char16_t* report) {
    qx::assertMsg(u"%s", report);
    throw false;
}

template <class T>
bool readOperand(const qx::autoPtr<valueProvider>& p, codecontext& context, T& out) {
    return p && p->getValueAs(context, out);
}

inline valueProvider* cloneOf(const qx::autoPtr<valueProvider>& p) { return p ? p->clone() : nullptr; }

} // namespace qx::script::builtin
