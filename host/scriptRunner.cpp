// The script runner: parse with flag 0, run in a fresh scriptcontext, print "#return#".
#include "scriptRunner.h"
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "qx/exception.h"
#include "qx/file.h"
#include "qxScript/qxScript.h"

namespace calvora {

namespace {

struct nameValue {
    qx::string name, value;
};

// Filled by parseArgs and read by run. Names and values stay as typed here; run lowers the names
// when it hands them to the context.
struct options {
    bool isFile = false;
    qx::string source;  // FILE or TEXT
    // Tells --base with an empty value from no --base at all; run tests this flag, not the text.
    bool hasBase = false;
    qx::string base;
    std::vector<nameValue> params, globals;
};

struct usageError {
    std::string why;
};

// The newline is appended first so that text and line end go out in one fwrite. Writing by length
// keeps a zero character from cutting the line short.
void printLine(std::FILE* f, const qx::string& text) {
    std::string s = text.toUtf8();
    s += '\n';
    std::fwrite(s.data(), 1, s.size(), f);
}

void printChain(const qx::exception& e) {
    for (const qx::string& line : e.chain()) printLine(stderr, line);
}

// Turns a decoding failure into a usageError, so a badly encoded argument ends with exit code 64
// and the usage text instead of a run error.
qx::string argText(const char* arg) {
    try {
        return qx::string::fromUtf8(arg);
    } catch (const qx::exception&) {
        throw usageError{std::string("argument is not valid UTF-8")};
    }
}

nameValue splitAssignment(const char* option, const char* arg) {
    qx::string t = argText(arg);
    const size_t eq = t.find(u'=');
    // The first '=' splits, so "a=b=c" gives name "a" and value "b=c". "=x" and a word without '='
    // are refused; an empty value is not.
    if (eq == qx::string::npos || eq == 0) throw usageError{std::string(option) + " expects NAME=VALUE"};
    // Scripts read names in lower case.
    return {t.substr(0, eq), t.substr(eq + 1)};
}

// argv[0] is the sub-command and argv[1] its FILE or TEXT; after them come pairs of option and
// value.
options parseArgs(int argc, const char* const* argv) {
    if (argc < 2) throw usageError{"missing sub-command or its argument"};
    options o;
    std::string_view verb = argv[0];
    if (verb == "run") o.isFile = true;
    else if (verb != "eval") throw usageError{"unknown sub-command"};
    o.source = argText(argv[1]);
    for (int i = 2; i < argc; ++i) {
        std::string_view opt = argv[i];
        // Checked before the option's name, so an unknown option at the very end is reported as
        // needing a value.
        if (i + 1 >= argc) throw usageError{std::string(opt) + " needs a value"};
        // The next word is the value whatever it looks like: "--base --param" sets the base to
        // "--param". A repeated --base keeps the last value, while --param and --global collect in
        // order.
        const char* value = argv[++i];
        if (opt == "--base") {
            o.hasBase = true;
            o.base = argText(value);
        } else if (opt == "--param") {
            o.params.push_back(splitAssignment("--param", value));
        } else if (opt == "--global") {
            o.globals.push_back(splitAssignment("--global", value));
        } else {
            throw usageError{"unknown option " + std::string(opt)};
        }
    }
    return o;
}

// False when the value has no text form.
bool toText(const qx::genericValue& v, qx::string& out) {
    // Arrays are written by recursion, so nested ones get their own brackets. On false, out may
    // hold a half-built text and must not be used.
    if (const auto* arr = v.ptr<std::vector<qx::genericValue>>()) {
        out = u"[";
        for (size_t i = 0; i < arr->size(); ++i) {
            if (i) out += u", ";
            const qx::genericValue& e = (*arr)[i];
            // An empty element keeps its place: "a", empty, "b" becomes "[a, , b]".
            if (e.isEmpty()) continue;
            qx::string t;
            if (!toText(e, t)) return false;
            out += t;
        }
        out += u"]";
        return true;
    }
    return v.getValue(out);
}

int run(const options& o) {
    qx::string text;
    qx::string base;
    if (o.isFile) {
        qx::file f(o.source);
        try {
            std::vector<unsigned char> bytes = f.readBytes();
            std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            // A leading UTF-8 byte order mark is dropped so that it does not reach the parser as
            // script text.
            if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
            try {
                text = qx::string::fromUtf8(s);
            } catch (const qx::exception& e) {
                // The decoding error becomes the cause of a read error that names the file, so the
                // printed chain tells both.
                printChain(qx::readFileException(f.fullName(), &e));
                return exitRunError;
            }
        } catch (const qx::exception& e) {
            printChain(e);
            return exitRunError;
        }
        base = f.name().path();
    } else {
        text = o.source;
        base = qx::directory::current().fullName();
    }
    if (o.hasBase) base = o.base;

    qx::script::scriptcontext context;
    // Set before the --global values, so a --global with this name is applied after it.
    context.setGlobalContextVariable(qx::scString(u"scriptbasepath"), qx::genericValue(base));
    for (const nameValue& p : o.params) context.setParameter(qx::scString(p.name.lower()), qx::genericValue(p.value));
    for (const nameValue& g : o.globals)
        context.setGlobalContextVariable(qx::scString(g.name.lower()), qx::genericValue(g.value));

    // Statements are released through destroy, not delete. Declared after context, so the
    // statement goes first on every return.
    std::unique_ptr<qx::script::statement, void (*)(qx::script::statement*)> stmt(
        nullptr, [](qx::script::statement* s) { if (s) s->destroy(); });
    try {
        stmt.reset(qx::script::statement::createFrom(text, 0));
    } catch (const qx::exception& e) {
        printChain(e);
        return exitParseError;
    } catch (...) {
        // Catches other exception types too, std::bad_alloc included; left to runScriptCommand,
        // they would give code 2 instead of 1.
        std::fprintf(stderr, "calvora: the script could not be parsed\n");
        return exitParseError;
    }
    if (!stmt) {
        qx::string blank(text);
        blank.deleteAll(u" \t\r\n");
        if (blank.empty()) return exitOk;  // nothing to run
        // Text that holds no statement is an error, not an empty success.
        printChain(qx::script::errParsingException(o.isFile ? o.source : text));
        return exitParseError;
    }

    try {
        qx::genericValue result;
        // result is not read afterwards; the value to print comes from the context's return
        // parameter.
        stmt->exec(context, result);
    } catch (const qx::string& message) {
        printLine(stderr, message);
        return exitScriptMessage;
    } catch (const qx::exception& e) {
        printChain(e);
        return exitRunError;
    } catch (...) {
        std::fprintf(stderr, "calvora: the script failed\n");
        return exitRunError;
    }

    qx::sharedPtr<qx::genericValue> ret = context.parameterAddress(qx::script::scriptcontext::returnparam());
    if (ret && !ret->isEmpty()) {
        qx::string out;
        // The script has already run, so a value that can't be printed is only reported and the
        // exit code stays 0.
        if (!toText(*ret, out)) {
            std::fprintf(stderr, "calvora: the return value has no text form\n");
            return exitOk;
        }
        printLine(stdout, out);
    }
    std::fflush(stdout);
    return exitOk;
}

} // namespace

const char* scriptUsage() {
    // The codes are spelled out by hand and must be kept in step with scriptExit.
    return "usage: calvora script run FILE [--base DIR] [--param NAME=VALUE]... [--global NAME=VALUE]...\n"
           "       calvora script eval TEXT [--base DIR] [--param NAME=VALUE]... [--global NAME=VALUE]...\n"
           "exit: 0 done (the return value on standard output), 1 parse error, 2 run error or FILE\n"
           "      missing, unreadable or not UTF-8, 3 the script's own message, 64 wrong usage\n";
}

int runScriptCommand(int argc, const char* const* argv) {
    options o;
    try {
        o = parseArgs(argc, argv);
    } catch (const usageError& e) {
        std::fprintf(stderr, "calvora: %s\n%s", e.why.c_str(), scriptUsage());
        return exitUsage;
    }
    // Takes what run lets through, such as an exception from setting up the file or the context.
    try {
        return run(o);
    } catch (const qx::exception& e) {
        printChain(e);
        return exitRunError;
    } catch (const std::exception& e) {
        // Out of memory and the like: a clear error, not an abort.
        std::fprintf(stderr, "calvora: %s\n", e.what());
        return exitRunError;
    }
}

} // namespace calvora
