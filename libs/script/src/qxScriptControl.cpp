// Control statements: branches, loops, break/continue, return, messages to the caller and
// the user, and the two code-call statements of the code manager.
#include "qxScriptControl.h"
#include <typeinfo>
#include "qx/file.h"
#include "qx/system.h"
#include "qxScriptCodeManager.h"
#include "qxScriptFactories.h"
#include "qxScriptModuleBase.h"
#include "qxScriptOps.h"
#include "qxScriptProviders.h"

namespace qx::script {

namespace {

using sharedStatement = std::shared_ptr<statement>;

sharedStatement share(statement* s) {
    return sharedStatement(s, [](statement* p) { if (p) p->destroy(); });
}

// Taken once: the loops ask for it after every iteration.
const qx::scString& kReturnParam = scriptcontext::returnparam();

// After one loop iteration: consumes break and continue, keeps break-all pending, copies a
// return value. True when the loop ends. run: context.plainRunContext(), if known.
bool loopEnds(codecontext& context, scriptcontext* run, qx::genericValue& result) {
    if (run) {
        // The common case: no return value and no signal; the run's sets say so directly.
        if (qx::genericValue* r = run->findParameter(kReturnParam)) {
            if (r != &result) result = *r;
            return true;
        }
        if (!run->anySignalPending()) return false;
    } else if (qx::sharedPtr<qx::genericValue> r = context.parameterAddress(kReturnParam)) {
        if (r.get() != &result) result = *r;
        return true;
    }
    if (context.scriptSignal(scriptcontext::breaksignal())) {
        context.clearScriptSignal(scriptcontext::breaksignal());
        return true;
    }
    if (context.scriptSignal(scriptcontext::continuesignal())) context.clearScriptSignal(scriptcontext::continuesignal());
    if (context.scriptSignal(scriptcontext::breakallsignal())) {
        context.clearScriptSignal(scriptcontext::breaksignal());
        context.clearScriptSignal(scriptcontext::continuesignal());
        return true;
    }
    return false;
}

// Runs one iteration; failures become errors of the loop, a script's own message among them:
// it leaves the loop as the loop's error, without a cause (the loop's text still shows it).
// Always inline: a while loop calls it from two places, and it
// would otherwise become a call of its own on every pass.
template <class Body>
__attribute__((always_inline)) inline bool guardedIteration(const statement* loop, Body&& body) {
    try {
        return body();
    } catch (const qx::exception& e) {
        if (chainIsFull(e)) throw;
        statement::execError(loop, &e, nullptr);
    } catch (...) {
        statement::execError(loop, nullptr, nullptr);
    }
}

// A loop's body, parsed with break and continue known. Only an empty text or an empty block
// means no body: any other text that gives no statement (a bare word, a block with an empty
// piece between two ";") is refused, or its statements would be dropped and a loop whose
// body moves its condition would run for ever.
sharedStatement loopBody(const qx::string& text, int parseFlag, qx::formatString<const char16_t*> report) {
    sharedStatement body = share(statement::createFrom(text, parseFlag | parseLoopBody));
    if (!body) {
        qx::string bare(text);
        bare.deleteAll(u" \t\r\n");
        if (!bare.empty() && bare != u"{}") creationFailure(report, text.c_str());
    }
    return body;
}

// Message boxes (and assert reports) are on unless the global context variable
// "scriptMessagebox" reads as false. Scripts write names in lower case, so that form counts too.
bool messageBoxesOn(codecontext& context) {
    static const qx::scString names[] = {qx::scString(u"scriptMessagebox"), qx::scString(u"scriptmessagebox")};
    for (const qx::scString& name : names) {
        if (!context.hasGlobalContextVariable(name)) continue;
        bool on = true;
        if (context.globalContextVariable(name).getValue(on)) return on;
        return true;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

class _if : public cloneable<_if> {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag) {
        if (params.size() < 2) creationFailure(u"_if::createFrom: number of parameters < 2");
        qx::autoPtr<_if> s(new _if);
        s->mpCondition.reset(valueProvider::createFrom(params[0], parseFlag));
        if (!s->mpCondition) creationFailure(u"_if::createFrom: error parsing \"%s\"", params[0].c_str());
        s->mpThen = branch(params[1], parseFlag);
        if (params.size() >= 3) s->mpElse = branch(params[2], parseFlag);
        return s.release();
    }

    void execute(codecontext& context, qx::genericValue&) const override {
        qx::genericValue condition;
        if (!mpCondition->getValue(context, condition)) execError(this, u"error retrieving condition-result");
        bool yes = false;
        if (!condition.isEmpty() && !condition.getValue(yes)) {
            qx::string text;
            if (condition.getValue(text)) execError(this, u"error converting \"%s\" to bool", text.c_str());
            execError(this, u"error converting variable to bool");
        }
        const sharedStatement& chosen = yes ? mpThen : mpElse;
        if (!chosen) return;
        // A block makes its own context; one around it would stay empty.
        const statement& branch = *chosen;
        if (typeid(branch) == typeid(compoundstatement)) {
            chosen->exec(context);
            return;
        }
        codecontext inner(&context);
        chosen->exec(inner);
    }

private:
    _if() = default;

    // An empty text, or exactly "{}", is an empty branch.
    static sharedStatement branch(const qx::string& text, int parseFlag) {
        if (text.empty()) return nullptr;
        sharedStatement s = share(statement::createFrom(text, parseFlag));
        if (!s && text != u"{}") creationFailure(u"_if::createFrom: error parsing \"%s\"", text.c_str());
        return s;
    }

    operand mpCondition;
    sharedStatement mpThen;
    sharedStatement mpElse;
};

class _while : public cloneable<_while> {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag) {
        if (params.size() < 2) creationFailure(u"_while::createFrom: number of parameters < 2");
        qx::autoPtr<_while> s(new _while);
        s->mCondition.reset(valueProvider::createFrom(params[0], parseFlag));
        if (!s->mCondition) creationFailure(u"_while::createFrom: error parsing \"%s\"", params[0].c_str());
        s->mpBody = loopBody(params[1], parseFlag, u"_while::createFrom: error parsing \"%s\"");
        if (const statement* body = s->mpBody.get()) s->mBodyIsBlock = typeid(*body) == typeid(compoundstatement);
        s->mPlan = s->planned();
        return s.release();
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        // The chain of contexts is fixed while the loop runs.
        scriptcontext* const run = context.plainRunContext();
        // One context serves every pass: emptied after each, it is what a new one would be,
        // and the names its statements found outside stay found.
        codecontext passContext(&context);
        if (mPlan && run && runPlanned(context, passContext, *run, result)) return;
        for (;;)
            if (nextPass(context, passContext, run, result, !execTraced())) return;
    }

private:
    _while() = default;

    // The plan of a block body whose every child has one, with the condition's.
    std::shared_ptr<const plan::program> planned() const {
        if (!mBodyIsBlock) return nullptr;
        const auto& children = static_cast<const compoundstatement&>(*mpBody).statements();
        if (children.empty()) return nullptr;
        plan::builder b;
        const plan::expr<bool>* condition = mCondition.planned(b);
        std::vector<const plan::step*> steps;
        for (const sharedStatement& child : children) {
            const auto* p = dynamic_cast<const plan::plansStep*>(child.get());
            steps.push_back(p ? p->planStep(b) : nullptr);
        }
        return plan::program::build(b, condition, std::move(steps));
    }

    // One pass on the ordinary road (traces are asked for once per pass); true when the loop ends.
    __attribute__((always_inline)) bool nextPass(codecontext& context, codecontext& passContext, scriptcontext* run,
                                                 qx::genericValue& result, bool untraced) const {
        if (!condition(context, untraced)) return true;
        return guardedIteration(this, [&] {
            // A body that ran to its end and left nothing pending needs no second look.
            const bool settled = pass(context, passContext, run, untraced);
            passContext.clearVariables();
            return !settled && loopEnds(context, run, result);
        });
    }

    // The whole loop with its plan, when every variable of the plan is a block variable here;
    // false (before any pass) when one is not. Out of line, so the plan's run state takes
    // stack only in loops that use it.
    __attribute__((noinline)) bool runPlanned(codecontext& context, codecontext& passContext, scriptcontext& run,
                                              qx::genericValue& result) const {
        plan::frame cells;
        if (!mPlan->resolve([&](const qx::scString& n) { return passContext.blockVariablePtr(n); }, cells))
            return false;
        for (;;) {
            const bool untraced = !execTraced();
            if (untraced && !pending(run)) {
                if (!plannedPass(context, passContext, cells)) return true;
            } else if (nextPass(context, passContext, &run, result, untraced)) {
                return true;
            }
        }
    }

    // A return value or a signal: the ordinary road looks after each child.
    static bool pending(scriptcontext& run) { return run.anySignalPending() || run.findParameter(kReturnParam); }

    // One pass from the cells (false: the condition ended the loop). A node that cannot answer
    // hands its statement to the ordinary road; the children of a plan set no return value
    // and no signal, so the pass always runs to the body's end.
    bool plannedPass(codecontext& context, codecontext& passContext, plan::frame& cells) const {
        bool local = false;
        const bool* yes = mPlan->condition().eval(cells, local);
        if (!(yes ? *yes : condition(context, true))) return false;
        guardedIteration(this, [&] {
            try {
                const auto& children = static_cast<const compoundstatement&>(*mpBody).statements();
                const std::vector<const plan::step*>& steps = mPlan->steps();
                for (size_t k = 0; k < steps.size(); ++k)
                    if (!steps[k]->run(cells)) execDropped(*children[k], passContext, true);
            } catch (...) {
                rethrowFromExec(mpBody->text());
            }
            passContext.clearVariables();
            return false;
        });
        return true;
    }

    // No value, an empty one or one that is no bool: the same failure.
    bool condition(codecontext& context, bool untraced) const {
        bool local = false;
        const bool* yes = nullptr;
        if (mCondition.fetch(context, untraced, true, local, yes) != opsimpl::fetched)
            execError(this, u"error retrieving condition-result");
        return *yes;
    }

    // True when the body is a block that ran to its end with neither a return value nor a
    // signal pending (see runBlock).
    bool pass(codecontext& context, codecontext& passContext, scriptcontext* run, bool untraced) const {
        if (!mBodyIsBlock) {
            if (mpBody) mpBody->exec(passContext);
            return false;
        }
        if (!untraced) {
            // The block makes its own context.
            mpBody->exec(context);
            return false;
        }
        // What the block's exec does, in the pass's context, without the calls around it; its
        // failure gets the block's link as exec gives it.
        try {
            return runBlock(static_cast<const compoundstatement&>(*mpBody), passContext, context, run, nullptr, true);
        } catch (...) {
            rethrowFromExec(mpBody->text());
        }
    }

    opsimpl::typedOperand<bool, false> mCondition;
    sharedStatement mpBody;
    bool mBodyIsBlock = false;
    // Refers to nodes of its own and to the body's statements, which copies share.
    std::shared_ptr<const plan::program> mPlan;
};

class for_each : public cloneable<for_each> {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag) {
        if (params.size() < 3) creationFailure(u"for_each::createFrom: number of parameters < 3");
        qx::autoPtr<for_each> s(new for_each);
        s->mVariableName = qx::scString::createFrom(params[0]);
        if (s->mVariableName.empty()) creationFailure(u"for_each::createFrom: error parsing \"%s\"", params[0].c_str());
        s->mpCollection.reset(valueProvider::createFrom(params[1], parseFlag));
        if (!s->mpCollection) creationFailure(u"for_each::createFrom: error parsing \"%s\"", params[1].c_str());
        s->mpBody = loopBody(params[2], parseFlag, u"for_each::createFrom: error parsing \"%s\"");
        return s.release();
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::genericValue collection;
        if (!mpCollection->getValue(context, collection)) execError(this, u"error retrieving condition-result");

        qx::intrface::interfaceptr<qx::intrface::unknown> object;
        std::vector<qx::genericValue> elements;  // a copy: changes to the array do not count
        const bool isObject = collection.getValue(object);
        if (!isObject && !collection.getValue(elements)) {
            qx::string text;
            if (collection.getValue(text)) execError(this, u"error converting \"%s\" to an iterator - object", text.c_str());
            execError(this, u"error converting variable to an iterator - object");
        }
        if (!mpBody) return;

        scriptcontext* const run = context.plainRunContext();
        auto iteration = [&](const qx::genericValue& element) {
            codecontext inner(&context);
            inner.createVariable(mVariableName, element);
            mpBody->exec(inner);
            return loopEnds(context, run, result);
        };
        guardedIteration(this, [&] {
            if (isObject) {
                walkForwardIterator(object, iteration);
            } else {
                for (const qx::genericValue& e : elements)
                    if (iteration(e)) break;
            }
            return true;
        });
    }

private:
    for_each() = default;

    qx::scString mVariableName;
    operand mpCollection;
    sharedStatement mpBody;
};

class _break : public cloneable<_break> {
public:
    void execute(codecontext& context, qx::genericValue&) const override {
        if (!context.setScriptSignal(scriptcontext::breaksignal(), qx::genericValue())) execError(this, nullptr, nullptr);
    }
};

class _continue : public cloneable<_continue> {
public:
    void execute(codecontext& context, qx::genericValue&) const override {
        if (!context.setScriptSignal(scriptcontext::continuesignal(), qx::genericValue()))
            execError(this, nullptr, nullptr);
    }
};

// nullref(): a null object reference (a value of the reference type, not an empty value).
class nullRef : public cloneable<nullRef> {
public:
    void execute(codecontext&, qx::genericValue& result) const override {
        result = qx::genericValue(qx::intrface::interfaceptr<qx::intrface::unknown>());
    }
};

// return(value): stores the value as the run's "#return#" parameter; the enclosing blocks
// and loops stop on it.
class _return : public cloneable<_return> {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag) {
        qx::autoPtr<_return> s(new _return);
        if (!params.empty()) s->mpValue.reset(valueProvider::createFrom(params[0], parseFlag));
        return s.release();
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        result.clear();
        if (mpValue && !mpValue->getValue(context, result)) execError(this, u"error retrieving returnvalue");
        if (!context.setParameter(scriptcontext::returnparam(), result))
            execError(this, u"error setting returnvalue to context");
    }

private:
    _return() = default;
    operand mpValue;
};

// ---------------------------------------------------------------------------------------------
// Statements with named parameters.

template <class Self>
class namedStatement : public cloneable<Self, scriptbasesinglefunction> {
protected:
    template <class... Decl>
    static statement* make(const char16_t* function, const std::vector<qx::string>& params, int parseFlag,
                           Decl... decl) {
        qx::autoPtr<Self> s(new Self);
        s->parse(function, params, parseFlag, decl...);
        return s.release();
    }
};

class throwerror : public namedStatement<throwerror> {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag) {
        return make(u"throwerror", params, parseFlag, u"string", true, nullptr);
    }
    void execute(codecontext& context, qx::genericValue&) const override {
        qx::string text;
        if (!getParamValueAs(u"string", context, text) || text.empty())
            execError(this, u"Error retrieving throwerror-Message");
        throw qx::unexpectedErrorException(u"%s", text.c_str());
    }
};

class throwmessage : public namedStatement<throwmessage> {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag) {
        return make(u"throwmessage", params, parseFlag, u"string", true, nullptr);
    }
    void execute(codecontext& context, qx::genericValue&) const override {
        qx::string text;
        if (!getParamValueAs(u"string", context, text) || text.empty())
            execError(this, u"Error retrieving throwerror-Message");
        throw text;
    }
};

class _assert : public namedStatement<_assert> {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag) {
        return make(u"assert", params, parseFlag, u"string", true, nullptr);
    }
    void execute(codecontext& context, qx::genericValue&) const override {
        if (!messageBoxesOn(context)) return;
        qx::genericValue v;
        qx::string text;
        if (!getParamValue(u"string", context, v) || !v.getValue(text)) execError(this, u"Error retrieving assert-Message");
        qx::assertMsg(u"%s", text.c_str());
    }
};

// executablepath(): the folder of the running program.
class executablepath : public namedStatement<executablepath> {
public:
    void execute(codecontext&, qx::genericValue& result) const override {
        qx::directory folder;
        qx::getModulePath(qx::string(), folder);
        result = qx::genericValue(folder);
    }
};

// messagebox(text, buttons, icon, title): asks the user through the utility layer's
// message-box service and answers the button's word.
class messagebox : public namedStatement<messagebox> {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag) {
        return make(u"messagebox", params, parseFlag, u"string", true, u"buttons", false, u"icon", false, u"title",
                    false, nullptr);
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        if (!messageBoxesOn(context)) return;
        qx::genericValue v;
        qx::string message;
        if (!getParamValue(u"string", context, v) || !v.getValue(message))
            execError(this, u"Error retrieving messagebox-Message");
        qx::string buttons(u"ok"), icon, caption(u"Calvora");
        optionalText(u"buttons", context, buttons);
        optionalText(u"icon", context, icon);
        optionalText(u"title", context, caption);
        buttons.toLower();
        icon.toLower();

        // Either text may name an entry of the program's text tables.
        const qx::string shownCaption = qx::locString(caption.c_str(), caption.c_str()).string();
        const qx::string shownMessage = qx::locString(message.c_str(), message.c_str()).string();
        const int answer = qx::messageBox(qx::mainHWND(), shownMessage, shownCaption, iconFlag(icon) | buttonsFlag(buttons));
        result = qx::genericValue(answerText(answer));
    }

    static int iconFlag(const qx::string& icon) {
        if (icon == u"exclamation" || icon == u"warning") return 0x30;
        if (icon == u"information" || icon == u"asterisk") return 0x40;
        if (icon == u"question") return 0x20;
        if (icon == u"stop" || icon == u"error" || icon == u"hand") return 0x10;
        return 0;
    }
    static int buttonsFlag(const qx::string& buttons) {
        if (buttons == u"okcancel") return qx::MB_OKCANCEL;
        if (buttons == u"retrycancel") return qx::MB_RETRYCANCEL;
        if (buttons == u"yesno") return qx::MB_YESNO;
        if (buttons == u"yesnocancel") return qx::MB_YESNOCANCEL;
        return qx::MB_OK;
    }
    static qx::string answerText(int answer) {
        switch (answer) {
        case qx::IDOK: return u"ok";
        case qx::IDCANCEL: return u"cancel";
        case qx::IDRETRY: return u"retry";
        case qx::IDYES: return u"yes";
        case qx::IDNO: return u"no";
        default: return qx::string();
        }
    }

private:
    void optionalText(const char16_t* name, codecontext& context, qx::string& text) const {
        qx::genericValue v;
        qx::string t;
        if (getParamValue(name, context, v) && v.getValue(t)) text = t;
    }
};

// break and continue exist only inside loop bodies (the loops parse them with both flags).
template <class S, int Flag>
statement* inLoopOnly(const builtin::moduleName&, const std::vector<qx::string>&, const std::vector<qx::string>&,
                      int parseFlag) {
    return (parseFlag & Flag) ? new S : nullptr;
}

template <statement* (*F)(const std::vector<qx::string>&, int)>
statement* codeCall(const builtin::moduleName&, const std::vector<qx::string>&, const std::vector<qx::string>& params,
                    int parseFlag) {
    return F(params, parseFlag);
}

using builtin::plain;
using builtin::positional;

// The module's names and the factory of each.
constexpr builtin::moduleName kNames[] = {
    {u"continue", &inLoopOnly<_continue, parseAllowsContinue>},
    {u"break", &inLoopOnly<_break, parseAllowsBreak>},
    {u"if", &positional<_if>},
    {u"for_each", &positional<for_each>},
    {u"while", &positional<_while>},
    {u"nullref", &plain<nullRef>},
    {u"callfunction", &codeCall<&createCallFunction>},
    {u"treatasfunction", &codeCall<&createTreatAsFunction>},
    {u"return", &positional<_return>},
    {u"throwerror", &positional<throwerror>},
    {u"throwmessage", &positional<throwmessage>},
    {u"assert", &positional<_assert>},
    {u"executablepath", &plain<executablepath>},
    {u"messagebox", &positional<messagebox>},
};

} // namespace

statement* createScriptControl(const qx::string& name, const std::vector<qx::string>& types,
                               const std::vector<qx::string>& params, int parseFlag) {
    return builtin::createByName(kNames, name, types, params, parseFlag);
}

} // namespace qx::script
