// A small test-only script module (statements that record what the parser made of them and
// statements that drive execution: marks, signals, failures) and the helpers every script
// test shares: parsing and running a text, failure chains, quiet assertion reports, a host
// collection.
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include "qx/intrfaceHost.h"
#include "qx/refcount.h"
#include "qxScript/qxScript.h"
#include "tempFolder.h"
#include "utf.h"

namespace scripttest {

using qx::script::codecontext;
using qx::script::statement;

using ::u16;
using ::u8;

inline std::string textOf(const qx::genericValue& v) {
    qx::string s;
    return v.getValue(s) ? u8(s) : std::string("<none>");
}

// What the parser handed to the factory.
class recorded : public qx::script::scriptbasestatement {
public:
    recorded(const qx::string& n, const std::vector<qx::string>& t, const std::vector<qx::string>& p, int f)
        : name(n), types(t), params(p), flag(f) {}
    statement* clone() const override { return new recorded(*this); }
    void execute(codecontext&, qx::genericValue&) const override {}

    qx::string name;
    std::vector<qx::string> types, params;
    int flag;
};

// tmark(): sets the parameter "marked" to its text, so a test sees which statements ran.
// tsig(break|continue|breakall): sets that signal.
// tthrow(text): throws the text as a qx::string (a script's own message).
// tfail(text): fails through execError with the text as detail.
// tval(operand): its operand's value (providers made at parse time).
// tbool(): throws the boolean false, as the pointer checks do.
class driver : public qx::script::scriptbasestatement {
public:
    enum kind { mark, sig, thr, fail, val, boolThrow };
    driver(kind k, const std::vector<qx::string>& p, int flag) : mKind(k), mParams(p) {
        if (k == val && !p.empty()) mOperand.reset(qx::script::valueProvider::createFrom(p[0], flag));
    }
    driver(const driver& o) : scriptbasestatement(o), mKind(o.mKind), mParams(o.mParams) {
        if (o.mOperand) mOperand.reset(o.mOperand->clone());
    }
    statement* clone() const override { return new driver(*this); }
    void execute(codecontext& c, qx::genericValue& result) const override {
        const qx::string arg = mParams.empty() ? qx::string() : mParams[0];
        switch (mKind) {
        case mark: c.setParameter(qx::scString(u"marked"), qx::genericValue(text())); break;
        case sig:
            c.setScriptSignal(arg == u"break"      ? qx::script::scriptcontext::breaksignal()
                              : arg == u"continue" ? qx::script::scriptcontext::continuesignal()
                                                   : qx::script::scriptcontext::breakallsignal(),
                              qx::genericValue());
            break;
        case thr: throw arg;
        case fail: execError(this, u"%s", arg.c_str());
        case val:
            if (!mOperand || !mOperand->getValue(c, result)) execError(this, u"no value");
            break;
        case boolThrow: throw false;
        }
    }
private:
    kind mKind;
    std::vector<qx::string> mParams;
    qx::autoPtr<qx::script::valueProvider> mOperand;
};

inline statement* testFactory(const qx::string& name, const std::vector<qx::string>& types,
                              const std::vector<qx::string>& params, int flag) {
    if (name == u"tmark") return new driver(driver::mark, params, flag);
    if (name == u"tsig") return new driver(driver::sig, params, flag);
    if (name == u"tthrow") return new driver(driver::thr, params, flag);
    if (name == u"tfail") return new driver(driver::fail, params, flag);
    if (name == u"tval") return new driver(driver::val, params, flag);
    if (name == u"tbool") return new driver(driver::boolThrow, params, flag);
    if (name == u"tcreatefail") {  // a factory's diagnostic followed by the thrown bool
        qx::assertMsg(u"tcreatefail::createFrom: %s", u"refused");
        throw false;
    }
    if (name == u"tops") {  // operands parsed at creation, so their parse errors show
        for (const qx::string& p : params) delete qx::script::valueProvider::createFrom(p, flag);
    }
    for (const char16_t* known : {u"f", u"g", u"a", u"b", u"c", u"d", u"tadd", u"tops", u"setvarx"})
        if (name == known) return new recorded(name, types, params, flag);
    return nullptr;
}

// Registered once, after the built-in modules.
inline void useTestModule() {
    static qx::script::scriptModule module(&testFactory);
    static bool registered = (module.registerModule(), true);
    (void)registered;
}

// The parser's diagnostics go to standard error by default; tests keep them quiet.
struct quietAsserts {
    quietAsserts() { previous = qx::setAssertHandler(&collect); texts().clear(); }
    ~quietAsserts() { qx::setAssertHandler(previous); }
    static std::vector<qx::string>& texts() {
        static std::vector<qx::string> t;
        return t;
    }
    static void collect(const qx::string& text) { texts().push_back(text); }
    qx::assertHandler previous;
};

struct stmtDeleter {
    void operator()(statement* s) const { if (s) s->destroy(); }
};
using stmtPtr = std::unique_ptr<statement, stmtDeleter>;

inline stmtPtr parse(const char* text, int flag = 0) {
    useTestModule();
    return stmtPtr(statement::createFrom(u16(text), flag));
}

// Parses and runs text into result (which may hold a value already). A text that gives no
// statement fails the test through the thrown runtime_error.
inline void runInto(const std::string& text, codecontext& context, qx::genericValue& result) {
    stmtPtr s = parse(text.c_str());
    if (!s) throw std::runtime_error("no statement: " + text);
    s->exec(context, result);
}

inline qx::genericValue runIn(codecontext& context, const std::string& text) {
    qx::genericValue result;
    runInto(text, context, result);
    return result;
}

// The resolved texts of what running f throws, outermost first; a thrown script text shows as
// "thrown text: ...".
inline std::vector<std::string> chainOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const qx::exception& e) {
        std::vector<std::string> out;
        for (const qx::string& link : e.chain()) out.push_back(u8(link));
        return out;
    } catch (const qx::string& s) {
        return {"thrown text: " + u8(s)};
    }
    return {"<no exception>"};
}

inline std::string joined(const std::vector<std::string>& chain) {
    std::string all;
    for (const std::string& link : chain) all += (all.empty() ? "" : " | ") + link;
    return all;
}

// The outcome of f as text: "ok", the failure chain joined by " | ", or "message:" and a
// thrown script text.
inline std::string outcome(const std::function<void()>& f) {
    std::string answer;
    const std::vector<std::string> chain = chainOf([&] {
        try {
            f();
            answer = "ok";
        } catch (const qx::string& s) {
            answer = "message:" + u8(s);
        }
    });
    return answer.empty() ? joined(chain) : answer;
}

// The message of a statement that fails with a detail.
inline std::string execFailure(const std::string& statementText, const std::string& detail) {
    return "Error executing script \"" + statementText + "\" " + (detail.empty() ? "()" : "(" + detail + ")");
}

// A host item that counts the items alive, to prove every reference is given back.
struct item : qx::refObj, qx::intrface::unknown {
    static int& alive() {
        static int n = 0;
        return n;
    }
    item() { ++alive(); }
    ~item() override { --alive(); }
    unknown* queryInterface(const char* name) override {
        if (std::string(name) == interfaceName) {
            addRef();
            return this;
        }
        return nullptr;
    }
};

// A host collection of count fresh items; without iterable it offers no forward iterator.
// passes counts the walks begun.
struct collection : qx::refObj, qx::intrface::forwardIterator {
    explicit collection(int n, bool walkable = true) : count(n), iterable(walkable) {}
    unknown* queryInterface(const char* name) override {
        const std::string n(name);
        if (n == unknown::interfaceName || (iterable && n == forwardIterator::interfaceName)) {
            addRef();
            return this;
        }
        return nullptr;
    }
    void first(unknown** out) override {
        ++passes;
        pos = 0;
        hand(out);
    }
    void next(unknown** out) override {
        ++pos;
        hand(out);
    }
    bool atEnd() override { return pos >= count; }
    void hand(unknown** out) {
        *out = nullptr;
        if (pos < count) {
            *out = new item;
            (*out)->addRef();
        }
    }
    int count, pos = 0, passes = 0;
    bool iterable;
};

} // namespace scripttest
