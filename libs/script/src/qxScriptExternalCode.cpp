// The external-code module: loading a library into the process and starting a program.
//
// runexe's parameter text becomes the program's argument vector by one rule (the utility
// layer's command-line split): blanks and tabs separate arguments; double quotes group and are
// dropped; \" is a literal double quote; backslashes before a double quote pair up into one
// backslash each; every other backslash stays as it is; "" is an empty argument. No shell
// ever sees the text.
#include <dlfcn.h>
#include "qx/file.h"
#include "qx/log.h"
#include "qx/process.h"
#include "qxScriptModuleBase.h"

namespace qx::script {

using builtin::namedFunction;

namespace {

qx::file fileFrom(const qx::string& text) { return qx::file(qx::fsEntryName(text, false)); }

// The debug build of a library beside it: x.so has the variant x-d.so.
qx::file debugVariant(const qx::file& f) {
    const qx::fsEntryName& n = f.name();
    return qx::file(n.path(0), n.name(qx::FN_NOEXT) + u"-d." + n.extension(0), false);
}

qxlog::logger* externalLogger() {
    static qxlog::logger* const l = qxlog::logManager::getLogger(u"qx::script::externalcode");
    return l;
}

} // namespace

// loaddll(file): the name as given, its "-d" variant, then both in the program's folder.
// The handle of the loaded library, or null when the loader refused it.
class loadDLL : public namedFunction<loadDLL> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string name;
        if (!readText(u"file", context, name)) execError(this, u"error retrieving filename");
        qx::file chosen = fileFrom(name);
        if (!chosen.exists()) {
            const qx::file variant = debugVariant(chosen);
            if (variant.exists()) {
                chosen = variant;
            } else {
                qx::directory moduleFolder;
                qx::getModulePath(qx::string(), moduleFolder);
                chosen = qx::file(moduleFolder.fullName(), name, false);
                if (!chosen.exists()) chosen = debugVariant(chosen);
            }
        }
        if (!chosen.exists()) execError(this, u"file not found");
        // Loaded for good: the library's own initialisation registers what it offers.
        void* handle = ::dlopen(chosen.utf8().c_str(), RTLD_NOW);
        if (!handle) {
            const char* why = ::dlerror();
            qxlog::log_debug(externalLogger(), u"loaddll: %s not loaded: %hs", chosen.fullName().c_str(),
                             why ? why : "");
        }
        result.set(handle);
    }
};

// runexe(exe, params, flags): starts the program with the parameter text split into
// arguments; "w" waits for its end, "h" starts it hidden. A program that does not start
// is an error.
class runExe : public namedFunction<runExe> {
public:
    void execute(codecontext& context, qx::genericValue&) const override {
        qx::string exe, params, flagText;
        if (!readText(u"exe", context, exe)) execError(this, u"error retrieving exe");
        if (!readText(u"params", context, params)) params.clear();
        if (!readText(u"flags", context, flagText)) flagText.clear();

        int flags = 0;
        std::vector<qx::string> pieces;
        flagText.splitAt(u',', pieces, false);
        for (const qx::string& piece : pieces) {
            qx::string letter = piece.lower();
            letter.deleteAll(std::u16string_view(u" \t"));
            if (letter == u"w") flags |= qx::SP_WAIT;
            else if (letter == u"h") flags |= qx::SP_HIDDEN;
        }

        qx::processHandle process;  // closed when it goes out of scope
        if (!qx::startProcess(exe, params, flags, nullptr, nullptr, &process, qx::directory()))
            execError(this, u"error starting exe %s", exe.c_str());
        long exitCode = -1;
        if (qx::getExitCodeProcess(process, &exitCode))
            qxlog::log_debug(externalLogger(), u"runexe: %s ended with %ld", exe.c_str(), exitCode);
    }
};

namespace {

using builtin::named;

// The module's names: name, factory, and for named parameters the message name and rule.
constexpr builtin::moduleName kNames[] = {
    {u"loaddll", &named<loadDLL>, u"loadDLL", u"file"},
    {u"runexe", &named<runExe>, u"runExe", u"exe params? flags?"},
};

} // namespace

statement* createScriptExternalCode(const qx::string& name, const std::vector<qx::string>& types,
                                    const std::vector<qx::string>& params, int parseFlag) {
    return builtin::createByName(kNames, name, types, params, parseFlag);
}

} // namespace qx::script
