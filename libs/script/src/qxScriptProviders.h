// The two value providers behind valueProvider::createFrom, and the logger of exec.
#pragma once
#include <atomic>
#include <memory>
#include <string_view>
#include <vector>
#include "qx/log.h"
#include "qxScript/qxScript.h"
#include "qxScriptArena.h"

namespace qx::script {

// A diagnostic of the parse: through the assertion channel, or kept by the quietParse of this
// thread while a failed parse is run again to find its place.
void tellDiagnostic(const qx::string& text);
template <class... A>
void parseDiagnostic(qx::formatString<A...> report, const A&... args) {
    tellDiagnostic(qx::string::sformat(report, args...));
}

// While one lives, this thread's parse diagnostics are kept here instead of reported.
class quietParse {
public:
    quietParse();
    ~quietParse();
    quietParse(const quietParse&) = delete;
    quietParse& operator=(const quietParse&) = delete;
    const std::vector<qx::string>& diagnostics() const { return mTold; }
    void keep(const qx::string& text) { mTold.push_back(text); }
private:
    quietParse* mpOuter;
    std::vector<qx::string> mTold;
};

// While one lives, this thread parses as if that many levels were open around the text: a
// piece of a failed text is parsed again where it stood.
class nestingLevel {
public:
    explicit nestingLevel(int level);
    ~nestingLevel();
    nestingLevel(const nestingLevel&) = delete;
    nestingLevel& operator=(const nestingLevel&) = delete;
private:
    int mOuter;
};

// A creation failure: the diagnostic, then the thrown false that the parser turns into its error.
template <class... A>
[[noreturn]] void creationFailure(qx::formatString<A...> report, const A&... args) {
    parseDiagnostic(report, args...);
    throw false;
}

// A clone of an optional operand: empty stays empty.
inline valueProvider* cloneOf(const qx::autoPtr<valueProvider>& p) { return p ? p->clone() : nullptr; }

// An owned, optional operand that copies deeply: a copy holds a clone of the provider, so
// statements copy their operands with their default copy constructors.
class operand {
public:
    operand() = default;
    explicit operand(valueProvider* p) { reset(p); }
    operand(const operand& o) { reset(o.mp ? o.mp->clone() : nullptr); }
    operand(operand&& o) noexcept : mp(std::move(o.mp)), mpNested(o.mpNested) { o.mpNested = nullptr; }
    operand& operator=(const operand& o) {
        if (this != &o) reset(o.mp ? o.mp->clone() : nullptr);
        return *this;
    }
    operand& operator=(operand&& o) noexcept {
        mp = std::move(o.mp);
        mpNested = o.mpNested;
        o.mpNested = nullptr;
        return *this;
    }
    ~operand() = default;

    void reset(valueProvider* p = nullptr);
    valueProvider* get() const { return mp.get(); }
    valueProvider* operator->() const { return mp.get(); }
    valueProvider& operator*() const { return *mp; }
    explicit operator bool() const { return mp != nullptr; }
    // The statement the provider only runs for its value, or null: hot paths exec it directly.
    const statement* nested() const { return mpNested; }

private:
    std::unique_ptr<valueProvider> mp;
    const statement* mpNested = nullptr;  // inside mp
};

// The one clone of every built-in statement: a copy of the statement as its own class.
// Derived copies through its copy constructor, which the members' own copies make.
// Made inside a function's load, it lies in the load's arena (see arenaScope).
template <class Derived, class Base = scriptbasestatement>
class cloneable : public Base {
public:
    statement* clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
    static void* operator new(size_t bytes) { return allocateNode(bytes); }
    static void operator delete(void* p) noexcept { freeNode(p); }

protected:
    using Base::Base;
    cloneable() = default;
    cloneable(const cloneable&) = default;
};

// The logger of statement::exec, looked up on first use (nothing reads the log configuration
// at load) and then kept: every exec and every operand read pays one load for it.
extern std::atomic<qxlog::logger*> gExecLogger;
qxlog::logger* execLoggerSlow();
inline qxlog::logger* execLogger() {
    qxlog::logger* l = gExecLogger.load(std::memory_order_acquire);
    return l ? l : execLoggerSlow();
}
// Reading a variable operand in place skips its nested exec, and with it exec's trace lines;
// so operators do that only while this answers false.
inline bool execTraced() { return execLogger()->isEnabled(qxlog::trace); }

// Called from inside a catch handler: the failure in flight leaves as exec's exception for the
// statement with this text.
[[noreturn]] __attribute__((noinline)) void rethrowFromExec(const qx::string& text);

// exec for a caller that drops the result (a block's children): an assignment then skips
// copying the stored value into a result nobody reads.
void execDropped(const statement& s, codecontext& context);
// What a block does once it has made its context: runs its children in block (inside outer)
// until one leaves a return value (copied into result when given) or a signal.
// run: outer.plainRunContext(); untraced: execTraced() answered false. True when the last
// child ran and left neither; false also for a block without children.
bool runBlock(const compoundstatement& b, codecontext& block, codecontext& outer, scriptcontext* run,
              qx::genericValue* result, bool untraced);

// Each level a failure passes adds a link that copies the chain below it. Past this many links
// a failure passes on unchanged, so a run that fails deep inside unwinds in linear time.
constexpr int kMaxChainLinks = 256;
inline bool chainIsFull(const qx::exception& e) {
    int links = 0;
    for (const qx::exception* c = &e; c; c = c->cause())
        if (++links >= kMaxChainLinks) return true;
    return false;
}

// Parses a statement from a piece of a larger text, as statement::createFrom does, without
// copying the piece first.
statement* parseStatement(std::u16string_view text, int parseFlag);

// A quoted literal; the value is the text between the quotes.
class constantProvider final : public valueProvider {
public:
    explicit constantProvider(qx::string value) : mValue(std::move(value)) {}
    static void* operator new(size_t bytes) { return allocateNode(bytes); }
    static void operator delete(void* p) noexcept { freeNode(p); }
    bool getValue(codecontext& context, qx::genericValue& value) const override;
    valueProvider* clone() const override { return new constantProvider(mValue); }
    const qx::string& value() const { return mValue; }
private:
    qx::string mValue;
};

// A nested statement, run for its value.
class statementProvider final : public valueProvider {
public:
    explicit statementProvider(statement* stmt);
    static void* operator new(size_t bytes) { return allocateNode(bytes); }
    static void operator delete(void* p) noexcept { freeNode(p); }
    ~statementProvider() override;
    bool getValue(codecontext& context, qx::genericValue& value) const override;
    valueProvider* clone() const override;
    const statement* nested() const { return mpStatement.get(); }
private:
    struct destroyer {
        void operator()(statement* s) const { s->destroy(); }
    };
    std::unique_ptr<statement, destroyer> mpStatement;
};

// The statement a provider runs for its value, or null for another kind of provider: callers
// on hot paths exec it themselves and skip the provider's call.
inline const statement* nestedStatement(const valueProvider* p) {
    const auto* sp = dynamic_cast<const statementProvider*>(p);
    return sp ? sp->nested() : nullptr;
}

inline void operand::reset(valueProvider* p) {
    mp.reset(p);
    mpNested = nestedStatement(p);
}

} // namespace qx::script
