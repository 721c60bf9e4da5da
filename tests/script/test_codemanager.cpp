// The code manager: code call texts, the search order of script files, the cache and its
// reloads, argument binding with defaults, callfunction's error chains, threads.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <pthread.h>
#include <sys/mman.h>
#include "qxScriptCodeManager.h"
#include "qx/log.h"
#include "testModule.h"

using namespace qx::script;
using scripttest::parse;
using scripttest::quietAsserts;
using scripttest::u16;
using scripttest::u8;

namespace {


using scripttest::textOf;

// Runs a script with "scriptbasepath" set; answers the result or the error chain.
std::string call(const qx::string& base, const std::string& text, scriptcontext* keep = nullptr) {
    scriptcontext own;
    scriptcontext& ctx = keep ? *keep : own;
    if (!ctx.hasGlobalContextVariable(u"scriptbasepath"))
        ctx.setGlobalContextVariable(u"scriptbasepath", qx::genericValue(base));
    try {
        auto s = parse(text.c_str());
        qx::genericValue r;
        s->exec(ctx, r);
        return textOf(r);
    } catch (const qx::string& m) {
        return "message:" + u8(m);
    } catch (const qx::exception& e) {
        std::string all;
        for (const qx::string& line : e.chain()) all += (all.empty() ? "" : " | ") + u8(line);
        return all;
    }
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

TEST(CodeManagerParse, CodeCallTexts) {
    quietAsserts q;
    struct row { const char* code; bool ok; int type; const char* module; const char* function; };
    for (const row& r : {row{"script$Tools$Area", true, 0, "tools", "area"}, row{"$tools$area", true, 0, "tools", "area"},
                         row{" Script $ my tools $ ar ea", true, 0, "my tools", "area"},
                         row{"dll$x$y", true, 1, "x", "y"}, row{"tools$area", false, -1, "", ""},
                         row{"exe$x$y", false, -1, "", ""}, row{"$$f", false, 0, "", "f"},
                         row{"a$b$c$d", false, -1, "", ""}}) {
        codeManager::eCodeType type = static_cast<codeManager::eCodeType>(-1);
        qx::string module, function;
        EXPECT_EQ(codeManager::instance()->parseCodeCall(u16(r.code), type, module, function), r.ok) << r.code;
        if (r.ok || r.type == 0) {
            EXPECT_EQ(static_cast<int>(type), r.type) << r.code;
            EXPECT_EQ(u8(module), r.module) << r.code;
            EXPECT_EQ(u8(function), r.function) << r.code;
        }
    }
    EXPECT_EQ(codeManager::instance(), codeManager::instance());
    bool sawType = false;
    for (const qx::string& t : quietAsserts::texts()) sawType |= t == u"parseCodeCall: invalid codetype exe";
    EXPECT_TRUE(sawType);

    EXPECT_THROW(parse("callfunction(\"script$tools$area\")"), errParsingException);
    EXPECT_THROW(parse("callfunction(exe$tools$area)"), errParsingException);
    EXPECT_THROW(parse("callfunction()"), errParsingException);
    EXPECT_TRUE(parse("callfunction(script$tools$area, \"1\", x)"));
    // dll code parses and does nothing.
    scriptcontext ctx;
    ctx.setGlobalContextVariable(u"scriptbasepath", qx::genericValue(qx::string(u"/nowhere")));
    qx::genericValue r(qx::string(u"kept"));
    parse("callfunction(dll$lib$fn)")->exec(ctx, r);
    EXPECT_EQ(textOf(r), "kept");
}

TEST(CodeManagerCall, ArgumentsDefaultsAndResult) {
    tempFolder d;
    d.write("geo.qxscr",
            "scrdef area(in<double> w, in<double> h = \"2\") { return(h) }\n"
            "scrdef first(in a, in b) { return(a) }\n"
            "scrdef nodefault(in a) { return(a) }\n"
            "scrdef baredefault(in a = 5) { return(a) }\n"
            "scrdef noreturn() { createvar(x, \"1\"); createvar(y) }\n"
            "scrdef where() { return(scriptbasepath) }\n"
            "scrdef Upper(in p = \"Mixed/Case\") { return(p) }\n");
    const qx::string base = d.q();
    EXPECT_EQ(call(base, "callfunction(script$geo$area, \"1\", \"3\", \"ignored\")"), "3");
    EXPECT_EQ(call(base, "callfunction(script$geo$area, \"1\")"), "2");
    EXPECT_EQ(call(base, "{ createvar(e); return(callfunction(script$geo$area, \"1\", e)) }"), "2");  // empty takes the default
    EXPECT_EQ(call(base, "callfunction($GEO$First, \"a\", \"b\")"), "a");
    EXPECT_EQ(call(base, "callfunction(script$geo$upper)"), "Mixed/Case");

    // A missing argument without default, and a default that fails: the function's error, whose
    // cause is prepareParameterException without parameter text and without cause of its own.
    EXPECT_EQ(call(base, "callfunction(script$geo$nodefault)"),
              "Error executing script \"callfunction(script$geo$nodefault)\"  | Error executing script \"nodefault\"  | "
              "Error preparing parameter for function \"nodefault\" ()");
    EXPECT_EQ(call(base, "callfunction(script$geo$baredefault)"),
              "Error executing script \"callfunction(script$geo$baredefault)\"  | Error executing script \"baredefault\"  | "
              "Error preparing parameter for function \"baredefault\" ()");

    scriptcontext ctx;
    ctx.setGlobalContextVariable(u"scriptbasepath", qx::genericValue(qx::string(u"/elsewhere")));
    ctx.setGlobalContextVariable(u"localscriptbasepath", qx::genericValue(base));  // a variable beats the global
    EXPECT_EQ(call(base, "{ createvar(r, \"before\"); setvar(r, callfunction(script$geo$noreturn)); return(r) }", &ctx),
              "before");
    EXPECT_EQ(call(base, "callfunction(script$geo$where)", &ctx), u8(base));
    EXPECT_EQ(textOf(ctx.globalContextVariable(u"scriptbasepath")), u8(base));  // the callee's folder

    const std::string unknown = call(base, "callfunction(script$geo$nothere)");
    EXPECT_TRUE(has(unknown, "Function \"nothere\" not found in file")) << unknown;
    EXPECT_TRUE(has(call(base, "callfunction(script$geo$area, tthrow(x))"), "(Error retrieving script-parameter)"));
    scriptcontext noBase;
    try {
        parse("callfunction(script$geo$area)")->exec(noBase);
        FAIL();
    } catch (const qx::exception& e) {
        ASSERT_TRUE(e.cause());
        EXPECT_TRUE(has(u8(e.cause()->text()), "Global variable \"scriptbasepath\" not found"));
    }
}

TEST(CodeManagerCall, BodyErrorsMessagesAndSignals) {
    tempFolder d;
    d.write("m.qxscr",
            "scrdef msg() { throwmessage(\"careful\") }\n"
            "scrdef fail() { tfail(\"inner\") }\n"
            "scrdef all() { tsig(breakall) }\n"
            "scrdef self(in n) { return(callfunction(script$m$self, n)) }\n");
    const qx::string base = d.q();
    EXPECT_TRUE(has(call(base, "callfunction(script$m$msg)"), "Error executing script \"careful\n\nmsg\""));
    const std::string fail = call(base, "callfunction(script$m$fail)");
    EXPECT_TRUE(has(fail, "Error executing script \"fail\"")) << fail;
    EXPECT_TRUE(has(fail, "inner")) << fail;
    // A break-all of the function stays in its own run.
    scriptcontext ctx;
    EXPECT_EQ(call(base, "{ createvar(n, \"0\"); while(\"true\", { callfunction(script$m$all); setvar(n, \"r\"); break() }); return(n) }",
                   &ctx),
              "r");
    EXPECT_FALSE(ctx.scriptSignal(scriptcontext::breakallsignal()));
    // Endless recursion ends in an error, not in a crash.
    const std::string deep = call(base, "callfunction(script$m$self, \"1\")");
    EXPECT_TRUE(has(deep, "nested deeper than")) << deep.substr(0, 300);
}

TEST(CodeManagerFiles, SearchOrder) {
    tempFolder d;
    qx::binaryBuffer buf;
    const std::string text = "scrdef which() { return(\"scrambled\") }\n";
    buf.write(text.data(), text.size());
    scrambleScriptBuffer(buf);
    d.write("base/only.qxsscr", std::string(reinterpret_cast<const char*>(buf.data()), buf.size()));
    d.write("base/both.qxscr", "scrdef which() { return(\"plain\") }\n");
    d.write("base/both.qxsscr", std::string(reinterpret_cast<const char*>(buf.data()), buf.size()));
    const std::string named = d.write("named.qxscr", "scrdef which() { return(\"named\") }\n");
    d.write("base/named.qxscr.qxscr", "scrdef which() { return(\"folder\") }\n");
    const qx::string base = u16((d.path + "/base").c_str());

    EXPECT_EQ(call(base, "callfunction(script$only$which)"), "scrambled");
    EXPECT_EQ(call(base, "callfunction(script$both$which)"), "plain");
    // A module that names an existing file wins over every folder (module names are lower
    // case, so the file is named from the current folder here).
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(d.path);
    EXPECT_EQ(call(base, "callfunction(script$named.qxscr$which)"), "named");
    std::filesystem::current_path(cwd);
    (void)named;

    try {
        codeManager::impl::instance().findScriptFile(base, u"absent");
        FAIL();
    } catch (const qx::fileNotFoundException& e) {
        const std::string expected = u8(qx::directory::current().fullName()) + "/absent.qxsscr";
        EXPECT_TRUE(has(u8(e.text()), expected)) << u8(e.text());
    }
}

// Files made on Windows keep their capitals, while module names are lower-cased.
TEST(CodeManagerFiles, FileNamesDifferingInCaseAreFound) {
    const std::string scrambled = [] {
        const std::string_view text = "scrdef which() { return(\"scrambled\") }\n";
        qx::binaryBuffer buf;
        buf.write(text.data(), text.size());
        scrambleScriptBuffer(buf);
        return std::string(reinterpret_cast<const char*>(buf.data()), buf.size());
    }();
    tempFolder d;
    d.write("base/Tools.qxscr", "scrdef which() { return(\"plain\") }\n");
    d.write("base/MACHINE.QXSSCR", scrambled);
    d.write("base/exact.qxsscr", scrambled);
    d.write("base/Exact.qxscr", "scrdef which() { return(\"folded\") }\n");
    const qx::string base = u16((d.path + "/base").c_str());
    EXPECT_EQ(call(base, "callfunction(script$Tools$which)"), "plain");
    EXPECT_EQ(call(base, "callfunction(script$machine$which)"), "scrambled");
    EXPECT_EQ(call(base, "callfunction(script$exact$which)"), "scrambled") << "an exact name goes first";
    EXPECT_TRUE(has(call(base, "callfunction(script$tool$which)"), "tool.qxsscr"));
}

// The file a module was found in is remembered; when it goes, the search runs again.
TEST(CodeManagerFiles, ARememberedFileThatGoesIsSearchedAgain) {
    tempFolder d;
    const std::string plain = d.write("base/gone.qxscr", "scrdef which() { return(\"plain\") }\n");
    const qx::string base = u16((d.path + "/base").c_str());
    EXPECT_EQ(call(base, "callfunction(script$gone$which)"), "plain");
    EXPECT_EQ(call(base, "callfunction(script$gone$which)"), "plain");

    qx::binaryBuffer buf;
    const std::string text = "scrdef which() { return(\"scrambled\") }\n";
    buf.write(text.data(), text.size());
    scrambleScriptBuffer(buf);
    d.write("base/gone.qxsscr", std::string(reinterpret_cast<const char*>(buf.data()), buf.size()));
    std::filesystem::remove(plain);
    EXPECT_EQ(call(base, "callfunction(script$gone$which)"), "scrambled");
    std::filesystem::remove(d.path + "/base/gone.qxsscr");
    EXPECT_TRUE(has(call(base, "callfunction(script$gone$which)"), "gone.qxsscr")) << "the search names its last candidate";
}

// A remembered search answered for good: a file that came later where the search looks first
// (an exact name beside one differing in case, a plain file beside a scrambled one, a file of
// the module's own name in the current folder) was passed over for the rest of the process,
// while a fresh process took it.
TEST(CodeManagerFiles, AFileThatComesWhereTheSearchLooksFirstIsTaken) {
    qx::binaryBuffer buf;
    const std::string text = "scrdef which() { return(\"first\") }\n";
    buf.write(text.data(), text.size());
    scrambleScriptBuffer(buf);
    const std::string scrambled(reinterpret_cast<const char*>(buf.data()), buf.size());
    struct row { const char* first; std::string firstBytes; const char* later; };
    for (const row& r : {row{"base/Folded.qxscr", "scrdef which() { return(\"first\") }\n", "base/folded.qxscr"},
                         row{"base/folded.qxsscr", scrambled, "base/folded.qxscr"},
                         row{"base/FOLDED.QXSSCR", scrambled, "base/folded.qxsscr"},
                         row{"base/folded.qxscr", "scrdef which() { return(\"first\") }\n", "folded"}}) {
        SCOPED_TRACE(r.later);
        tempFolder d;
        // The module's own name is looked up from the current folder.
        const auto cwd = std::filesystem::current_path();
        std::filesystem::current_path(d.path);
        d.write(r.first, r.firstBytes);
        const qx::string base = u16((d.path + "/base").c_str());
        EXPECT_EQ(call(base, "callfunction(script$folded$which)"), "first");
        EXPECT_EQ(call(base, "callfunction(script$folded$which)"), "first");
        const std::string later = r.later;
        d.write(later, later.ends_with(".qxsscr") ? [] {
            const std::string t = "scrdef which() { return(\"later\") }\n";
            qx::binaryBuffer b;
            b.write(t.data(), t.size());
            scrambleScriptBuffer(b);
            return std::string(reinterpret_cast<const char*>(b.data()), b.size());
        }() : std::string("scrdef which() { return(\"later\") }\n"));
        EXPECT_EQ(call(base, "callfunction(script$folded$which)"), "later");
        EXPECT_EQ(u8(codeManager::impl::instance().findScriptFile(base, u"folded").fullName()), d.path + "/" + later);
        std::filesystem::current_path(cwd);
    }
}

TEST(CodeManagerCache, ReloadsWhenTheFileTimeChangesAndKeysByPath) {
    tempFolder d;
    const std::string file = d.write("c.qxscr", "scrdef v() { return(\"one\") }\n", 1000);
    const qx::string base = d.q();
    codeManager::impl* cm = &codeManager::impl::instance();
    const size_t loads = cm->loadCount();
    EXPECT_EQ(call(base, "callfunction(script$c$v)"), "one");
    EXPECT_EQ(call(base, "callfunction(script$c$v)"), "one");
    EXPECT_EQ(cm->loadCount(), loads + 1);  // the unchanged file was not read again

    d.write("c.qxscr", "scrdef v() { return(\"two\") }\n", 1000);  // same time: the cache stands
    EXPECT_EQ(call(base, "callfunction(script$c$v)"), "one");
    tempFolder::setTime(file, 2000);
    EXPECT_EQ(call(base, "callfunction(script$c$v)"), "two");
    d.write("c.qxscr", "scrdef v() { return(\"three\") }\n", 500);  // an older version put back
    EXPECT_EQ(call(base, "callfunction(script$c$v)"), "three");

    // Equal module names in other folders, with equal times, keep their own functions.
    tempFolder other;
    other.write("c.qxscr", "scrdef v() { return(\"other\") }\n", 500);
    EXPECT_EQ(call(other.q(), "callfunction(script$c$v)"), "other");
    EXPECT_EQ(call(base, "callfunction(script$c$v)"), "three");
}

// Two versions written within one millisecond: the second was taken for the first, so a
// script that wrote a module, called it and added a function got "not found" for it now and then.
TEST(CodeManagerCache, ReloadsAFileWrittenAgainWithinTheSameMillisecond) {
    tempFolder d;
    auto setTime = [](const std::string& file, long nanoseconds) {
        const timespec t[2] = {{1000, nanoseconds}, {1000, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), t, 0), 0);
    };
    const std::string file = d.write("ms.qxscr", "scrdef v() { return(\"one\") }\n");
    setTime(file, 100);
    const qx::string base = d.q();
    EXPECT_EQ(call(base, "callfunction(script$ms$v)"), "one");
    d.write("ms.qxscr", "scrdef v() { return(\"two\") }\nscrdef w() { return(\"new\") }\n");
    setTime(file, 200);
    EXPECT_EQ(call(base, "callfunction(script$ms$w)"), "new");
    EXPECT_EQ(call(base, "callfunction(script$ms$v)"), "two");
}

// A module dated after 2262 (a wrong clock, an archive's bogus times) overflowed the nanosecond
// file stamp; before 1970 the stamp is negative. Both still load, and load again on a change.
TEST(CodeManagerCache, FileTimesFarFromNowLoadAndReload) {
    for (long seconds : {10413792000L /* 2300-01-01 */, -2000000000L /* 1906 */}) {
        SCOPED_TRACE(seconds);
        tempFolder d;
        const std::string file = d.write("far.qxscr", "scrdef v() { return(\"one\") }\n", seconds);
        EXPECT_EQ(call(d.q(), "callfunction(script$far$v)"), "one");
        d.write("far.qxscr", "scrdef v() { return(\"two\") }\n", seconds + 1);
        EXPECT_EQ(call(d.q(), "callfunction(script$far$v)"), "two");
    }
}

// Found by a slow module: the first call of each function read and split the whole file
// again. A file is read once per version, however many of its functions are called.
TEST(CodeManagerCache, AFileIsReadOncePerVersion) {
    tempFolder d;
    std::string text;
    for (int i = 0; i < 50; ++i) text += "scrdef f" + std::to_string(i) + "() { return(\"" + std::to_string(i) + "\") }\n";
    const std::string file = d.write("many.qxscr", text, 1000);
    const qx::string base = d.q();
    codeManager::impl* cm = &codeManager::impl::instance();
    const size_t loads = cm->loadCount();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(call(base, "callfunction(script$many$F" + std::to_string(i) + ")"), std::to_string(i));
    EXPECT_EQ(cm->loadCount(), loads + 1);

    d.write("many.qxscr", text + "scrdef late() { return(\"new\") }\n", 1000);  // same time: not read
    EXPECT_TRUE(has(call(base, "callfunction(script$many$late)"), "not found"));
    tempFolder::setTime(file, 3000);
    EXPECT_EQ(call(base, "callfunction(script$many$late)"), "new");
    EXPECT_EQ(call(base, "callfunction(script$many$f7)"), "7");
    EXPECT_EQ(cm->loadCount(), loads + 2);
}

// A host that runs all day may call a module in ever new folders (one copy in each order's
// folder): every file's functions stayed for good. The cache stays bounded, and each call still
// runs its own file's function, also one read again after the cache started anew.
TEST(CodeManagerCache, KeepsABoundedNumberOfFiles) {
    tempFolder d;
    codeManager::impl* cm = &codeManager::impl::instance();
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        d.write("order" + n + "/m.qxscr", "scrdef v() { return(\"" + n + "\") }\n");
        ASSERT_EQ(call(u16(d.at("order" + n).c_str()), "callfunction(script$m$v)"), n);
    }
    EXPECT_LE(cm->filesKept(), 256u);
    EXPECT_EQ(call(u16(d.at("order0").c_str()), "callfunction(script$m$v)"), "0");
    EXPECT_EQ(call(u16(d.at("order299").c_str()), "callfunction(script$m$v)"), "299");
}

TEST(CodeManagerCache, TwoThreadsLoadingTheSameFunction) {
    tempFolder d;
    std::string body = "scrdef f(in a) { createvar(x, a)";
    for (int i = 0; i < 200; ++i) body += "; setvar(x, a)";
    body += "; return(x) }\n";
    d.write("t.qxscr", body);
    const qx::string base = d.q();
    statementParser::instance();
    std::vector<std::thread> threads;
    std::vector<std::string> results(8);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 5; ++k) results[i] = call(base, "callfunction(script$t$f, \"" + std::to_string(i) + "\")");
        });
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], std::to_string(i));
    // Every thread now gets the one cached record.
    auto a = codeManager::impl::instance().getFunction(base, u"t", u"f");
    auto b = codeManager::impl::instance().getFunction(base, u"t", u"f");
    EXPECT_EQ(a.get(), b.get());
}

// ThreadSanitizer's frames are several times larger, so its small stack is larger too. Its
// deep stack is the usual main-thread size: the calls below overflow that with its frames,
// while four times more held them all and the guard never spoke.
#ifdef __SANITIZE_THREAD__
constexpr size_t kSmallStack = 4 * 512 * 1024, kDeepStack = 8 * 1024 * 1024;
#else
constexpr size_t kSmallStack = 512 * 1024, kDeepStack = 4 * 1024 * 1024;
#endif

// Runs a call on a host thread of the given stack size, exactly: a stack the thread library
// keeps from threads that ended may be up to four times larger than asked for, and the guard
// measures the stack the thread has. The stack is the test's own, with a guard page below it.
static std::string callOnStack(size_t stack, const qx::string& base, const std::string& text) {
    struct job {
        const qx::string& base;
        const std::string& text;
        std::string result;
    } j{base, text, {}};
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    void* room = ::mmap(nullptr, stack + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (room == MAP_FAILED) return "no stack";
    ::mprotect(room, page, PROT_NONE);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, static_cast<char*>(room) + page, stack);
    pthread_t t;
    const int started = pthread_create(
        &t, &attr,
        [](void* p) -> void* {
            auto* jb = static_cast<job*>(p);
            jb->result = call(jb->base, jb->text);
            return nullptr;
        },
        &j);
    pthread_attr_destroy(&attr);
    if (started == 0) pthread_join(t, nullptr);
    ::munmap(room, stack + page);
    return started == 0 ? j.result : "thread not started";
}

// Each call is allowed, and each body is within the nesting bound; together they would
// overflow the stack. The stack is fixed here: an optimised build's frames are small enough
// for all of them on the main thread's.
TEST(CodeManagerCall, RecursiveCallsWithDeeplyNestedBodiesFailCleanly) {
    std::string body = "return(callfunction(script$deep$f, subtract<int>(n, \"1\")))";
    for (int i = 0; i < 95; ++i) body = "if(isbigger<int>(n, \"0\"), {" + body + "}, { return(\"done\") })";
    tempFolder d;
    d.write("deep.qxscr", "scrdef f(in<int> n)\n{\n" + body + "\n}\n");
    // Threads of the default stack size that have ended leave their stacks to the next thread
    // of a smaller size: the call must still run on the stack it asked for.
    for (int i = 0; i < 4; ++i) std::thread([] {}).join();
    const std::string chain = callOnStack(kDeepStack, d.q(), "callfunction(script$deep$f, \"199\")");
    EXPECT_TRUE(has(chain, "nested too deeply")) << chain.substr(chain.size() > 400 ? chain.size() - 400 : 0);
    // The chain stays short: every link copies the links below it.
    size_t links = 1;
    for (size_t at = chain.find(" | "); at != std::string::npos; at = chain.find(" | ", at + 1)) ++links;
    EXPECT_LT(links, 300u);
}

// Each level of a recursion runs the same loop over variables of its own run: the sum of
// 0..k-1 for k = n..1, then the same with traces on (every statement on exec's general road).
TEST(CodeManagerCall, RecursiveCallsEachRunTheirOwnLoop) {
    tempFolder d;
    d.write("r.qxscr",
            "scrdef tri(in<int> n) { createvar(k, add<int>(n, \"0\")); createvar(i, add<int>(\"0\", \"0\"));"
            " createvar(s, add<int>(\"0\", \"0\")); while(issmaller<int>(i, k), { setvar(s, add<int>(s, i));"
            " setvar(i, add<int>(i, \"1\")) }); if(issmaller<int>(\"0\", k), {"
            " setvar(s, add<int>(s, callfunction(script$r$tri, subtract<int>(k, \"1\")))) }); return(s) }\n");
    EXPECT_EQ(call(d.q(), "callfunction(script$r$tri, \"5\")"), "20");
    qxlog::logger* log = qxlog::logManager::getLogger(u"qx::script::statement::exec");
    const int before = log->getLevel();
    log->setLevel(qxlog::trace);
    testing::internal::CaptureStderr();
    const std::string traced = call(d.q(), "callfunction(script$r$tri, \"5\")");
    testing::internal::GetCapturedStderr();
    log->setLevel(before);
    EXPECT_EQ(traced, "20");
}

// A host thread with a small stack still runs script functions: the reserve scales down.
TEST(CodeManagerCall, SmallStackThreadsStillCallFunctions) {
    tempFolder d;
    d.write("small.qxscr", "scrdef f(in<int> n)\n{\nreturn(add<int>(n, \"1\"))\n}\n");
    EXPECT_EQ(callOnStack(kSmallStack, d.q(), "return(callfunction(script$small$f, \"1\"))"), "2");
}

// Versions of a module loaded one after another, on several threads at once, some functions
// kept past their version and then all dropped: every call answers from its own version, a
// kept function still runs after later versions replaced it (its memory goes with it, not
// with its version), and nothing is lost or leaked on the way.
TEST(CodeManagerCache, ManyVersionsLoadedKeptAndDropped) {
    constexpr int kFunctions = 12, kVersions = 20, kThreads = 4;
    tempFolder d;
    const qx::string base = d.q();
    auto module = [](int version) {
        std::string text;
        for (int i = 0; i < kFunctions; ++i)
            text += "scrdef f" + std::to_string(i) + "(in<int> a = \"" + std::to_string(version) +
                    "\") { return(add<int>(a, \"" + std::to_string(i * 1000) + "\")) }\n";
        return text;
    };
    std::vector<std::shared_ptr<function>> kept;
    for (int v = 1; v <= kVersions; ++v) {
        d.write("ver.qxscr", module(v), 1000 + v);
        std::vector<std::thread> threads;
        std::vector<std::string> wrong(kThreads);
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = t; i < kFunctions; i += kThreads - 1) {
                    const std::string got = call(base, "callfunction(script$ver$f" + std::to_string(i) + ")");
                    if (got != std::to_string(v + i * 1000)) wrong[t] += " f" + std::to_string(i) + "=" + got;
                }
            });
        for (auto& t : threads) t.join();
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], "") << "version " << v;
        if (v % 4 == 0) kept.push_back(codeManager::impl::instance().getFunction(base, u"ver", u"f1"));
    }
    d.write("ver.qxscr", "scrdef other() { return(\"last\") }\n", 5000);
    EXPECT_EQ(call(base, "callfunction(script$ver$other)"), "last");  // the older versions are let go
    for (size_t k = 0; k < kept.size(); ++k) {
        scriptcontext ctx;
        std::vector<qx::genericValue> none;
        qx::genericValue r;
        ctx.setGlobalContextVariable(u"scriptbasepath", qx::genericValue(base));
        ASSERT_NE(kept[k]->mpBody, nullptr);
        ctx.setParameter(kept[k]->mDeclaredParameters[0].mKey, qx::genericValue(qx::string(u"0")));
        kept[k]->mpBody->exec(ctx, r);
        EXPECT_EQ(textOf(*ctx.parameterAddress(scriptcontext::returnparam())), "1000") << "kept from version " << 4 * (k + 1);
    }
    kept.clear();
}

// A definition whose body gives no statement is no function; a folder named like the module's
// file is no file; a dll code call does nothing.
TEST(CodeManagerFiles, NoUsableFunction) {
    tempFolder d;
    d.write("m.qxscr", "scrdef noscript() { }\n");
    d.write("dir.qxscr/x", "");
    const qx::string base = d.q();
    EXPECT_TRUE(has(call(base, "callfunction(script$m$noscript)"), "Function \"noscript\" not found in file")) << call(base, "callfunction(script$m$noscript)");
    const std::string dir = call(base, "callfunction(script$dir$f)");
    EXPECT_TRUE(has(dir, "dir.qxsscr not found!")) << dir;
    std::vector<qx::genericValue> args;
    qx::genericValue r(qx::string(u"kept"));
    scriptcontext ctx;
    EXPECT_FALSE(codeManager::instance()->executeFunction(base, u"dll$a$b", ctx, args, r));
    EXPECT_EQ(textOf(r), "kept");
    EXPECT_THROW(codeManager::instance()->executeFunction(base, u"script$m$noscript", ctx, args, r),
                 scriptFunctionNotFoundException);
}
