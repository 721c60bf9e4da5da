// calvora import: offers a file to the part loaders in turn, as the host does, and prints the
// part the first one that takes it builds.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include "choiceOption.h"
#include "command.h"
#include "exitCodes.h"
#include "failureReport.h"
#include "finiteOption.h"
#include "inputFile.h"
#include "namedFile.h"
#include "partReport.h"
#include "plugin.h"
#include "qx/exception.h"
#include "qx/log.h"
#include "qxDental/iPartLoader.h"
#include "qxDentalpart/orderData.h"
#include "qxDentalpart/partType.h"
#include "qxappBase/appGlobals.h"

namespace calvora {

namespace {

const char* const kDefaultLoaders[] = {"loaderExocad.so", "loaderCam5.so"};

struct words {
    std::string file;
    std::vector<std::string> loaders;
    bool fullDenture = false;
    std::vector<uint16_t> extendedTypes;
    std::vector<std::string> app;
    std::string orderFields;  // empty: the default fields
};

qx::string utf16(const std::string& s, const char* what) {
    try {
        return qx::string::fromUtf8(s);
    } catch (const qx::exception&) {
        throw CLI::ValidationError(std::string(what) + " is not valid UTF-8");
    }
}

// A field no loader writes would only drop the order lines it was meant to keep.
void knownOrderFields(const std::vector<qx::string>& names) {
    std::vector<std::string> known;
    for (const qx::string& n : qxdental::orderData::defaultFieldNames()) known.push_back(n.toUtf8());
    for (const qx::string& n : names)
        if (const std::string wrong = nameNotIn("field", n.toUtf8(), known); !wrong.empty())
            throw CLI::ValidationError("--order-fields", wrong);
}

void applySettings(const words& w) {
    qxdental::partTypeSet::setExtendedParttypes(w.extendedTypes);
    if (w.orderFields == "none") {
        qxdental::orderData::configure({}, false);
    } else if (!w.orderFields.empty()) {
        std::vector<qx::string> pieces, names;
        utf16(w.orderFields, "--order-fields").splitAt(u',', pieces, false);
        // "teeth, order" lists the field order: with its blank it named a field nothing sets.
        for (qx::string& name : pieces)
            if (!name.trim().empty()) names.push_back(name);
        knownOrderFields(names);
        qxdental::orderData::configure(names);
    }
    for (const std::string& a : w.app) {
        const size_t eq = a.find('=');
        if (eq == std::string::npos || eq == 0) throw CLI::ValidationError("--app takes NAME=VALUE, not " + a);
        qxdental::appGlobals::instance().setValue(utf16(a.substr(0, eq), "--app"), utf16(a.substr(eq + 1), "--app"));
    }
}

// One loader's turn: 0 with a printed part, 1 not taken, 2 its error printed. The error is
// read while the plug-in is loaded: its class is the plug-in's.
int offer(const std::string& library, const qx::string& file, const qxdental::loadOptions& options) {
    plugin<qxdental::iPartLoader> loader(library, "createLoader", {"a part loader", 1});
    qx::refPtr<qxdental::iPartLoader> object = loader.create();
    int code = exitNo;
    try {
        // The part goes before its loader: its meshes may hold code of the plug-in.
        qx::refPtr<qxdental::part> part = object->load(file, options);
        if (part) {
            std::printf("loader: %s\n", library.substr(library.rfind('/') + 1).c_str());
            printPart(*part);
            code = exitDone;
        }
    } catch (const qx::exception& e) {
        reportFailure(e);
        code = exitFailed;
    }
    loader.release(object);
    return code;
}

// A loader that does not take a file answers with no part; each logs why on its load logger:
// the kind of file it takes, what it needs beside it (info), and why it gave up on a file it had
// opened or what it left out (warn).
void sayLoaderReasons() {
    for (const char16_t* name : {u"partLoaderExocad::load", u"partLoaderCAM5::load"})
        if (qxlog::logManager::getLogger(name)->getLevel() > qxlog::info) qxlog::logManager::setLevel(name, qxlog::info);
}

// The log lines of one loader's turn, held back: why a loader did not take the file is worth
// showing only when no loader takes it.
class heldLog {
public:
    heldLog() : mMemory(::open_memstream(&mText, &mSize)) {
        if (mMemory) mBefore = qxlog::logManager::setOutput(mMemory);
    }
    ~heldLog() {
        end();
        std::free(mText);
    }
    heldLog(const heldLog&) = delete;
    heldLog& operator=(const heldLog&) = delete;

    // Ends the hold: the lines written meanwhile; the log goes where it went before.
    std::string end() {
        if (mMemory) {
            qxlog::logManager::setOutput(mBefore);
            std::fclose(mMemory);
            mMemory = nullptr;
        }
        return mText ? std::string(mText, mSize) : std::string();
    }
    std::FILE* before() const { return mBefore; }

private:
    char* mText = nullptr;
    size_t mSize = 0;
    std::FILE* mMemory;
    std::FILE* mBefore = stderr;
};

int run(const words& w) {
    applySettings(w);
    // Not a file the loaders refuse: said as every command says it.
    requireInput(w.file);
    const qx::string file = namedFile(w.file).fullName();
    sayLoaderReasons();
    qxdental::loadOptions options;
    options.fullDentureHandling = w.fullDenture;

    std::vector<std::string> libraries;
    for (const std::string& l : w.loaders) libraries.push_back(besideHost(l));
    if (libraries.empty())
        for (const char* l : kDefaultLoaders) {
            const std::string path = besideHost(l);
            if (namedFile(path).exists()) libraries.push_back(path);
        }
    std::string reasons;
    std::FILE* logOut = stderr;
    for (const std::string& l : libraries) {
        heldLog held;
        const int code = offer(l, file, options);
        logOut = held.before();
        const std::string lines = held.end();
        if (code == exitNo) {
            reasons += lines;
            continue;
        }
        std::fputs(lines.c_str(), logOut);
        return code;
    }
    std::printf("taken: no\n");
    std::string names;
    for (const std::string& l : libraries) names += (names.empty() ? "" : ", ") + l.substr(l.rfind('/') + 1);
    reportFailure(shownName(w.file) + ": no loader takes this file (offered to: " + (names.empty() ? "none" : names) + ")");
    std::fflush(stderr);
    std::fputs(reasons.c_str(), logOut);
    return exitNo;
}

} // namespace

commandRun defineImport(CLI::App& cmd) {
    cmd.footer("Prints one \"key: value\" fact a line (see docs/import.md).\n"
               "Exit: 0 a part, 1 no loader took the file, 2 the file missing or unreadable, or a loader\n"
               "failed (its error chain on standard error), 64 wrong usage.");
    auto w = std::make_shared<words>();
    cmd.add_option("FILE", w->file, "The file to import (an exocad STL, a CAM5 job)")->required()->type_name("")->check(inputFile());
    cmd.add_option("--loader", w->loaders, "A loader plug-in to offer the file to, in the order given (repeatable; "
                                           "default: loaderExocad.so, loaderCam5.so beside calvora)")
        ->type_name("LIB");
    cmd.add_flag("--full-denture", w->fullDenture, "Set the load options' full-denture switch");
    // Only the extended indices are asked; a number beyond 16 bits was refused by the parser's
    // own words ("Could not convert"), and another index would mean nothing.
    cmd.add_option("--extended-types", w->extendedTypes, "The extended part-type indices of the installation (15 to 23)")
        ->delimiter(',')
        ->type_name("N,...")
        ->transform(wholeNumber(qxdental::partTypeCode::kFirstExtended, qxdental::partTypeCode::kLastExtended));
    cmd.add_option("--app", w->app, "An application value the loaders read (repeatable)")->type_name("NAME=VALUE");
    // Separators alone name no field: every order line was dropped, as with none, without a word.
    cmd.add_option("--order-fields", w->orderFields,
                   "The fields of the parts' order objects (default: all the loaders write), or none: no order object")
        ->type_name("LIST|none")
        ->check(CLI::Validator(
            [](std::string& list) -> std::string {
                if (list.find_first_not_of(", \t\r\n") != std::string::npos) return {};
                return "\"" + list + "\" is not allowed: it names no field (a comma list of fields, or none)";
            },
            ""));
    return [w]() -> int { return run(*w); };
}

} // namespace calvora
