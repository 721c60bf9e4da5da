// calvora script run|eval: parse with flag 0, run in a fresh scriptcontext, print "#return#".
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "choiceOption.h"
#include "command.h"
#include "exitCodes.h"
#include "failureReport.h"
#include "inputFile.h"
#include "inputText.h"
#include "namedFile.h"
#include "objectModel.h"
#include "outputText.h"
#include "shownName.h"
#include "qx/exception.h"
#include "qx/file.h"
#include "qx/system.h"
#include "qx/systemName.h"
#include "qxScript/qxScript.h"

namespace calvora {

namespace {

struct nameValue {
    qx::string name, value;
};

struct options {
    bool isFile = false;
    qx::string source;  // TEXT
    std::string file;   // FILE
    bool hasBase = false;
    qx::string base;
    std::vector<nameValue> params, globals;
    int answer = 0;  // the message boxes' answer; 0: each box's first button
    std::string objects;  // the host-object model file; empty: none
    bool dumpObjects = false;
};

// The words as given on the command line, before they become texts.
struct words {
    std::string source, base, answer, objects;
    std::vector<std::string> params, globals;
    bool dumpObjects = false;
};

struct answerWord {
    const char* word;
    int id;
};
constexpr answerWord kAnswers[] = {{"yes", qx::IDYES}, {"no", qx::IDNO}, {"ok", qx::IDOK}, {"cancel", qx::IDCANCEL}};

// A place in a script as a failure line shows it: the file it names short, and one line of
// text whatever that name holds.
std::string placeLine(qx::script::parsePlace place) {
    place.source = shortName(place.source);
    return shownLine(reportableText(place.describe())) + '\n';
}

// A text that does not parse is the script's fault, not a failure of the run, and keeps its own
// form: the failing text first ("Error parsing TEXT"), a link of the chain a line, each cut as
// failure lines cut a long text; then, beside the chain, the place in the text (FILE's own line
// for run) and what was expected there.
void printParseError(const qx::exception& e, const options& o, const qx::string& text) {
    std::string lines;
    for (const qx::exception* link = &e; link; link = link->cause()) lines += reportableText(*link) + '\n';
    qx::script::parsePlace place = qx::script::findParsePlace(text, 0);
    if (place.found()) {
        if (o.isFile) place.source = qx::nameFromSystem(o.file);
        lines += placeLine(std::move(place));
    }
    std::fwrite(lines.data(), 1, lines.size(), stderr);
}

qx::string argText(const std::string& arg) {
    try {
        return qx::string::fromUtf8(arg);
    } catch (const qx::exception&) {
        throw CLI::ValidationError("argument is not valid UTF-8");
    }
}

constexpr auto scriptName = &qx::script::codecontext::variableName;

nameValue splitAssignment(const char* option, const std::string& arg) {
    qx::string t = argText(arg);
    const size_t eq = t.find(u'=');
    // Spelled as statements spell names, or no script could read it.
    const qx::string name = eq == qx::string::npos ? qx::string() : scriptName(t.substr(0, eq));
    if (name.empty()) throw CLI::ValidationError(std::string(option) + " expects NAME=VALUE");
    return {name, t.substr(eq + 1)};
}

options toOptions(bool isFile, const words& w, const CLI::App& verb) {
    options o;
    o.isFile = isFile;
    if (isFile) o.file = w.source;
    else o.source = argText(w.source);
    o.hasBase = verb.count("--base") > 0;
    if (o.hasBase) o.base = namedFolder(w.base).fullName();
    for (const std::string& p : w.params) o.params.push_back(splitAssignment("--param", p));
    for (const std::string& g : w.globals) o.globals.push_back(splitAssignment("--global", g));
    for (const answerWord& a : kAnswers)
        if (w.answer == a.word) o.answer = a.id;
    o.objects = w.objects;
    o.dumpObjects = w.dumpObjects;
    return o;
}

// False when the value has no text form.
bool toText(const qx::genericValue& v, qx::string& out) {
    if (const auto* arr = v.ptr<std::vector<qx::genericValue>>()) {
        out = u"[";
        for (size_t i = 0; i < arr->size(); ++i) {
            if (i) out += u", ";
            const qx::genericValue& e = (*arr)[i];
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

qx::intrface::interfaceptr<qx::intrface::unknown> objectRefTo(const modelObject& o) {
    return qx::intrface::interfaceptr<qx::intrface::unknown>(static_cast<qx::intrface::fieldaccess*>(o.object.get()));
}

void dump(const objectModel& model) {
    const std::string xml = writeObjectModel(model);
    std::fwrite(xml.data(), 1, xml.size(), stdout);
    std::fflush(stdout);
}

// A script function that could not be loaded: where its file goes wrong, with the file's own
// line, before the run's error. The call used "scriptbasepath" as the failure left it.
void printLoadPlace(const qx::exception& e, qx::script::scriptcontext& context) {
    qx::string base;
    try {
        context.globalContextVariable(qx::scString(u"scriptbasepath")).getValue(base);
    } catch (const qx::exception&) {
        return;
    }
    const qx::script::parsePlace place = qx::script::findParsePlace(e, base);
    if (!place.found()) return;
    const std::string line = placeLine(place);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

int execute(qx::script::statement& stmt, qx::script::scriptcontext& context) {
    try {
        qx::genericValue result;
        stmt.exec(context, result);
    } catch (const qx::string& message) {
        // The script's own words, as they are.
        const std::string text = message.toUtf8() + '\n';
        std::fwrite(text.data(), 1, text.size(), stderr);
        return exitScriptMessage;
    } catch (const qx::exception& e) {
        printLoadPlace(e, context);
        reportFailure(e);
        return exitFailed;
    } catch (...) {
        reportFailure("the script failed");
        return exitFailed;
    }
    return exitDone;
}

// The script text and the default "scriptbasepath".
void readSource(const options& o, qx::string& text, qx::string& base) {
    if (!o.isFile) {
        text = o.source;
        base = qx::directory::current().fullName();
        return;
    }
    requireInput(o.file);
    const qx::file f = namedFile(o.file);
    const std::vector<unsigned char> bytes = f.readBytes();
    const std::string_view s =
        withoutByteOrderMark(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    try {
        text = qx::string::fromUtf8(s);
    } catch (const qx::exception& e) {
        throw qx::readFileException(f.fullName(), &e);
    }
    base = f.name().path();
}

// The run's parameters and global context variables, and the start object of the model.
void prepareContext(const options& o, const qx::string& base, const objectModel* model,
                    qx::script::scriptcontext& context) {
    context.setGlobalContextVariable(qx::scString(u"scriptbasepath"), qx::genericValue(base));
    for (const nameValue& p : o.params) context.setParameter(qx::scString(p.name), qx::genericValue(p.value));
    for (const nameValue& g : o.globals)
        context.setGlobalContextVariable(qx::scString(g.name), qx::genericValue(g.value));
    if (!model) return;
    const qx::genericValue start(objectRefTo(*model->find(model->start)));
    if (model->global.empty()) context.setParameter(qx::scString(u"this"), start);
    else context.setGlobalContextVariable(qx::scString(scriptName(argText(model->global))), start);
}

using statementPtr = std::unique_ptr<qx::script::statement, void (*)(qx::script::statement*)>;

// exitDone with a statement to run, or with none for a text of blanks; else the parse error
// is printed.
int parseScript(const options& o, const qx::string& text, statementPtr& stmt) {
    qx::string blank(text);
    blank.deleteAll(u" \t\r\n");
    if (blank.empty()) return exitDone;  // nothing to run
    try {
        stmt.reset(qx::script::statement::createFrom(text, 0));
        // Text that holds no statement is an error, not an empty success.
        if (!stmt) throw qx::script::errParsingException(text);
    } catch (const qx::exception& e) {
        printParseError(e, o, text);
        return exitParseError;
    } catch (...) {
        std::fprintf(stderr, "calvora: the script could not be parsed\n");
        return exitParseError;
    }
    return exitDone;
}

// "#return#" on standard output, when the script set it; one without a text form is said on
// standard error.
void printReturnValue(qx::script::scriptcontext& context) {
    qx::sharedPtr<qx::genericValue> ret = context.parameterAddress(qx::script::scriptcontext::returnparam());
    if (!ret || ret->isEmpty()) return;
    qx::string out;
    if (!toText(*ret, out)) {
        std::fprintf(stderr, "calvora: the return value has no text form\n");
        return;
    }
    const std::string line = out.toUtf8() + '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}

int run(const options& o) {
    qx::string text;
    qx::string base;
    readSource(o, text, base);
    if (o.hasBase) base = o.base;

    std::unique_ptr<objectModel> model;
    if (!o.objects.empty()) model = readObjectModel(o.objects);

    qx::setMessageBoxDefaultAnswer(o.answer);
    qx::script::scriptcontext context;
    prepareContext(o, base, model.get(), context);

    statementPtr stmt(nullptr, [](qx::script::statement* s) { if (s) s->destroy(); });
    const int parsed = parseScript(o, text, stmt);
    if (parsed != exitDone) return parsed;

    // A text of blanks runs nothing, and the objects are still dumped as they are.
    const int ran = stmt ? execute(*stmt, context) : exitDone;
    // A return value without a text form is said on standard error; the run itself succeeded
    // and its effect on the objects is still shown.
    if (ran == exitDone) printReturnValue(context);
    if (model && o.dumpObjects) dump(*model);
    if (ran == exitDone) std::fflush(stdout);
    return ran;
}

// run FILE and eval TEXT share their options.
CLI::App* addVerb(CLI::App& cmd, const char* name, const char* what, const char* sourceName,
                  const char* sourceHelp, const char* baseDefault, words& w) {
    CLI::App* verb = cmd.add_subcommand(name, what);
    verb->add_option(sourceName, w.source, sourceHelp)->required()->type_name("");
    verb->add_option("--base", w.base, std::string("The \"scriptbasepath\" (default: ") + baseDefault + ")")
        ->type_name("DIR");
    verb->add_option("--param", w.params, "A parameter of the script (repeatable)")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
    verb->add_option("--global", w.globals, "A global context variable (repeatable)")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
    CLI::Option* objects =
        verb->add_option("--objects", w.objects, "Host objects from a model file; the start object is \"this\"")
            ->type_name("MODEL.xml")
            ->check(inputFile());
    verb->add_flag("--dump-objects", w.dumpObjects, "After the run, print the objects as model XML")
        ->needs(objects);
    verb->add_option("--answer", w.answer,
                     "The button a message box answers when it has it (default: the box's first button)")
        ->check(oneOf({"yes", "no", "ok", "cancel"}))
        ->type_name("yes|no|ok|cancel");
    return verb;
}

} // namespace

commandRun defineScript(CLI::App& cmd) {
    cmd.require_subcommand(1);
    cmd.footer("Exit: 0 done (the return value on standard output), 1 parse error, 2 run error, FILE or\n"
               "MODEL.xml missing or unreadable, or FILE not UTF-8, 3 the script's own message, 4 a bad\n"
               "object model (file, line and reason), 64 wrong usage.");
    auto w = std::make_shared<words>();
    CLI::App* runVerb = addVerb(cmd, "run", "Run a script file", "FILE", "The script file (UTF-8)", "the folder of FILE", *w);
    runVerb->get_option("FILE")->check(inputFile());
    CLI::App* evalVerb = addVerb(cmd, "eval", "Run a script text", "TEXT", "The script text", "the current folder", *w);
    // A file that cannot be read and a library's failure reach main, which reports them (2).
    return [w, runVerb, evalVerb]() -> int {
        const bool isFile = runVerb->parsed();
        return run(toOptions(isFile, *w, isFile ? *runVerb : *evalVerb));
    };
}

} // namespace calvora
