// calvora nc info|run: loads an NC output plug-in by file name and drives it in the host's order.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include "command.h"
#include "exitCodes.h"
#include "finiteOption.h"
#include "inputFile.h"
#include "namedFile.h"
#include "ncRunFile.h"
#include "outputFiles.h"
#include "outputFolder.h"
#include "outputText.h"
#include "overlayScripts.h"
#include "plugin.h"
#include "qx/datetime.h"
#include "qx/heldFolder.h"
#include "qx/heldWrites.h"
#include "qxDental/iCalculationOutput.h"
#include "qxMill/headerKeys.h"
#include "qxMill/lumetra.h"

namespace calvora {

namespace {

using ncPlugin = plugin<qxdental::iCalculationOutput>;
constexpr pluginKind ncOutputKind{"an NC output plug-in", 2};

// Prints every message as "category.level text" and answers questions with a set answer.
class printingTarget : public qx::iMessageTarget {
public:
    explicit printingTarget(int answer) : mAnswer(answer) {}
    int sendMessage(int category, int level, const char16_t* text) override {
        std::printf("%d.%d %s\n", category, level, qx::string(text).toUtf8().c_str());
        if (category == 100 && level == 2) mErrors = true;
        return category == 101 ? mAnswer : 0;
    }
    bool sawError() const { return mErrors; }
private:
    int mAnswer;
    bool mErrors = false;
};

struct runOptions {
    std::string pluginFile, runFile, viewer, calc, overlay, machines;
    int answer = 0;
    bool aborted = false;
};

const char* yesNo(bool b) { return b ? "true" : "false"; }


int info(const std::string& name) {
    ncPlugin p(besideHost(name), "createInterface", ncOutputKind);
    printFact("canUnload before", yesNo(p.canUnload()));
    auto object = p.create();
    printFact("interfaceVersion", std::to_string(object->interfaceVersion()));
    printFact("displayName", object->displayName().toUtf8());
    printFact("moduleName", object->moduleName().toUtf8());
    printFact("isAvailable", yesNo(object->isAvailable()));
    printFact("canUnload while alive", yesNo(p.canUnload()));
    p.release(object);
    printFact("canUnload after release", yesNo(p.canUnload()));
    return exitDone;
}

// The job files the host hands over with each job: the NC header values (CFG) and the
// post-processor job file.
std::pair<qx::file, qx::file> writeJobFiles(const ncJob& job, size_t index, const qx::directory& calcFolder,
                                            const qx::directory& outFolder, const qx::string& outName) {
    qx::string stem = u"job" + qx::toString(static_cast<unsigned long long>(index + 1));
    qx::file headerFile(calcFolder, stem + u".cfg"), pof(calcFolder, stem + u".pof");
    qx::configSet header = job.header;
    if (!header.contains(u"*MOD_NAME")) header.setValue(u"*MOD_NAME", outName);
    header.setValue(qxmill::headerKeys::toolpathFile, pof.fullName());
    header.setValue(qxmill::headerKeys::ncFolder, outFolder.fullName());
    if (job.cut) header.setValue(qxmill::headerKeys::cutJob, 1);
    qxmill::pofFile::write(pof, header, qx::configSet(), job.moves);
    qx::writeInPlace(headerFile, [&](const qx::file& opened) {
        qx::cfgFileWriter w(opened);
        w.open(true);
        w.writeSection(u"job");
        for (size_t i = 0; i < header.size(); ++i) w.writeKey(header.entries()[i].first, header.text(i));
        w.close();
    });
    return {headerFile, pof};
}

// A calculation folder the run is told to use: --calc, else the run file's "calculationpath";
// an empty path when the run makes a fresh one. `source` names where it was given.
struct givenFolder {
    std::string path;
    const char* source = "";
};

givenFolder namedCalculationFolder(const runOptions& o, const qx::configSet& config) {
    if (!o.calc.empty()) return {o.calc, "--calc"};
    qx::string path;
    if (!config.getValue(u"calculationpath", path)) return {};
    if (path.empty()) throw inputError(o.runFile, 0, "the key \"calculationpath\" names no folder");
    // The folder the plug-in will take the text for.
    return {qx::directory(path).utf8(), "the run file's calculationpath"};
}

// A named calculation folder is checked before the plug-in loads. The results are written into
// it, so it must be a folder that can be written into (writableFolder). Each calculation of the
// host has a folder of its own: the plug-ins add to what an earlier calculation left there
// ("blank.lx", NC files) and then fail on it; a missing or empty folder is used. One that
// cannot be listed may hold anything: its read error (folder and the system's reason) fails
// the run, exit 2.
void checkCalculationFolder(const runOptions& o, const qx::configSet& config) {
    const givenFolder named = namedCalculationFolder(o, config);
    if (named.path.empty()) return;
    writableFolder(named.path, named.source);
    const qx::directory folder = namedFolder(named.path);
    if (folder.exists() && !folder.isEmpty())
        throw CLI::ValidationError("the calculation folder " + shownName(folder.utf8()) +
                                   " holds an earlier calculation; use a fresh one");
}

// A fresh folder in the temp folder named like the host's calculation folders ("date_time").
qx::directory freshCalculationFolder() {
    qx::string stamp = qx::timestamp::now().toString().substr(0, 19);
    stamp.replace(u" ", u"_");
    stamp.replace(u":", u"-");
    // Without a folder of its own the stamp alone would name one in the current folder.
    const qx::directory temp = qx::directory::systemTempDir();
    const qx::directory parent = qx::directory::generateRandomDirectory(temp);
    // Held from here as a named one is from its check: the run writes below it through its
    // descriptor, whatever the temp folder's name leads to later.
    const int fd = parent.empty() ? -1 : ::open(parent.utf8().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw std::runtime_error("cannot make a calculation folder in " + temp.utf8() + ": " + std::strerror(error));
    }
    qx::holdFolder(parent, fd);
    return qx::directory(parent.fullName(), stamp);
}

// The calculation folder, made with its parents: --calc, else the run file's "calculationpath",
// else a fresh one in the temp folder; the configuration names it in every case. Its missing
// parts are made from the part held since the check, without following links.
qx::directory makeCalculationFolder(const runOptions& o, qx::configSet& config) {
    if (!o.calc.empty())
        config.setValue(u"calculationpath", namedFolder(o.calc).fullName());
    else if (!config.contains(u"calculationpath"))
        config.setValue(u"calculationpath", freshCalculationFolder().fullName());
    qx::string path;
    config.getValue(u"calculationpath", path);
    const qx::directory folder(path);
    if (!folder.create(true)) {
        const int error = errno;
        throw std::runtime_error("cannot create the calculation folder " + shownName(folder.utf8()) + ": " +
                                 std::strerror(error));
    }
    return folder;
}

// The NC output folder is the plug-in's choice, from the run's configuration, known once the jobs
// are prepared; the names it writes there (NC files, side files, copies of dumps) follow from the
// same configuration. A folder that holds a file the process runs (the executable, a library or
// plug-in loaded) is refused before anything is written there: a copy named like one replaced it.
void refuseOwnFilesIn(const qx::directory& folder) {
    if (folder.empty()) return;
    // Listed as it is held, as it is written.
    const int listed = qx::openToRead(folder.utf8(), O_RDONLY | O_DIRECTORY);
    const std::unique_ptr<DIR, int (*)(DIR*)> d(listed < 0 ? nullptr : ::fdopendir(listed), &::closedir);
    if (listed >= 0 && !d) ::close(listed);
    while (const dirent* e = d ? ::readdir(d.get()) : nullptr) {
        struct stat st;
        if (::fstatat(::dirfd(d.get()), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        for (const detail::fileIdentity& loaded : detail::loadedObjects())
            if (loaded == detail::fileIdentity{st.st_dev, st.st_ino, {}})
                throw CLI::ValidationError("the NC output folder " + shownName(folder.utf8()) + " holds " +
                                           shownName(folder.utf8() + "/" + e->d_name) + ", a file this run loads");
    }
}

// The host's order once the plug-in has accepted the calculation: every job prepared, then
// each handed over with its files, the failed parts, the end. False when a hand-over was refused.
bool handOver(qxdental::iCalculationOutput& out, const ncRun& r, const qx::directory& calcFolder,
              printingTarget& target, bool aborted) {
    qx::directory outFolder;
    qx::string outName;
    out.outputLocation(outFolder, outName);
    auto modelOf = [&](const ncJob& j) {
        return j.model >= 0 ? qx::refPtr<qxdental::iModelContext>(r.models[j.model]) : qx::refPtr<qxdental::iModelContext>();
    };
    for (size_t i = 0; i < r.jobs.size(); ++i) {
        const ncJob& j = r.jobs[i];
        int id = static_cast<int>(i + 1);
        j.header.getValue(u"*JOBID", id);
        qx::string name = outName;
        j.header.getValue(u"*MOD_NAME", name);
        out.prepareOutput(static_cast<unsigned>(id), name, r.stocks[j.stock], modelOf(j), j.toolId, j.toolType,
                          j.toolName, j.radius, j.length, j.statistics, false, &target);
    }
    qx::directory preparedFolder;
    qx::string preparedName;
    out.outputLocation(preparedFolder, preparedName);
    refuseOwnFilesIn(preparedFolder);
    bool ok = true;
    for (size_t i = 0; i < r.jobs.size(); ++i) {
        const ncJob& j = r.jobs[i];
        auto [headerFile, pof] = writeJobFiles(j, i, calcFolder, outFolder, outName);
        qxmill::jobStatistics stats = j.statistics;
        if (!out.handleSuccessfulJobCalculation(modelOf(j), r.stocks[j.stock], headerFile, pof, &target, &stats))
            ok = false;
    }
    for (auto [m, s] : r.failed) out.handleFailedPartCalculation(r.models[m], r.stocks[s], &target);
    out.handleCalculationEnd(&target, aborted);
    return ok;
}

// The values the plug-in wrote into the stocks.
void printStockValues(const ncRun& r) {
    for (size_t s = 0; s < r.stocks.size(); ++s)
        for (auto& [name, value] : r.stocks[s]->written()) {
            qx::string text;
            value.getValue(text);
            std::printf("stock %zu %s = %s\n", s, name.toUtf8().c_str(), text.toUtf8().c_str());
        }
}

int run(const runOptions& o) {
    // Values the plug-in stored in the stocks hold its code: the module goes last.
    std::optional<ncPlugin> p;
    requireInput(o.runFile);
    ncRun r = readRunFile(namedFile(o.runFile));
    const std::string pluginFile = besideHost(o.pluginFile);
    checkCalculationFolder(o, r.config);
    if (!o.machines.empty()) qxmill::setMachineFolder(namedFolder(o.machines));
    if (!o.overlay.empty()) useOverlayFolder(namedFolder(o.overlay));
    if (!o.viewer.empty()) qxmill::setViewerProgram(namedFile(besideHost(o.viewer)));
    p.emplace(pluginFile, "createInterface", ncOutputKind);
    auto out = p->create();
    // Made once there is a plug-in to run: a run that cannot load one leaves no folder behind.
    const qx::directory calcFolder = makeCalculationFolder(o, r.config);
    printingTarget target(o.answer);
    std::vector<qx::refPtr<qxdental::iStockContext>> stocks(r.stocks.begin(), r.stocks.end());
    bool ok = out->initialize(r.config, stocks, &target);
    for (size_t m = 0; ok && m < r.models.size(); ++m) ok = out->canStartCalculation(r.models[m], &target);
    if (ok) ok = handOver(*out, r, calcFolder, target, o.aborted);
    printStockValues(r);
    qx::directory folder;
    qx::string name;
    out->outputLocation(folder, name);
    printFact("output", folder.utf8() + " | " + name.toUtf8());
    p->release(out);
    return ok && !target.sawError() && !overlayScriptFailed() ? exitDone : exitNo;
}

} // namespace

commandRun defineNc(CLI::App& cmd) {
    cmd.require_subcommand(1);
    cmd.footer("Exit: 0 done, 1 a false result or an error message of the plug-in, or a failed overlay script,\n"
               "2 plug-in not loadable or failing, an input file missing or closed, a calculation folder that\n"
               "cannot be written or listed, 4 bad run file, 64 wrong usage.");
    auto o = std::make_shared<runOptions>();
    CLI::App* infoVerb = cmd.add_subcommand("info", "Load a plug-in and show its names and counting");
    infoVerb->add_option("PLUGIN", o->pluginFile, "The plug-in's file (beside calvora unless a path)")->required();
    CLI::App* runVerb = cmd.add_subcommand("run", "Hand a calculation described by a run file to a plug-in");
    runVerb->add_option("PLUGIN", o->pluginFile, "The plug-in's file (beside calvora unless a path)")->required();
    runVerb->add_option("RUNFILE", o->runFile, "The run file (XML)")->required()->check(inputFile());
    // The plug-ins read 2 as no and any other answer as yes; 0 is what the host answers unasked.
    runVerb->add_option("--answer", o->answer, "The answer to every question: 0 or 1 yes (default 0), 2 no")
        ->type_name("N")
        ->transform(wholeNumber(0, 2));
    runVerb->add_flag("--aborted", o->aborted, "End the calculation as aborted");
    // A mistyped viewer is wrong usage: it cannot be started, which the viewer-only modes pass over.
    runVerb->add_option("--viewer", o->viewer, "The viewer program (default: fakeLumetra beside calvora)")
        ->type_name("PROGRAM")
        ->check(CLI::Validator(
            [](std::string& name) -> std::string {
                const std::string path = besideHost(name);
                struct stat st;
                if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0)
                    return shownName(path) + ": not a program that can be started";
                return {};
            },
            ""));
    runVerb->add_option("--calc", o->calc,
                        "The calculation folder (default: the run file's \"calculationpath\", else a new one in the "
                        "temp folder)")
        ->type_name("DIR");
    // A mistyped folder is wrong usage: the run would go on without its scripts or machines.
    runVerb->add_option("--overlay", o->overlay, "Overlay scripts: a call of NAME runs NAME.qxs from this folder")
        ->type_name("DIR")
        ->check(inputFolder());
    runVerb->add_option("--machines", o->machines, "The machine definitions (default: the folder Mdf beside calvora)")
        ->type_name("DIR")
        ->check(inputFolder());
    // A plug-in that does not load and a library's failure reach main, which reports them (2).
    return [o, infoVerb]() -> int { return infoVerb->parsed() ? info(o->pluginFile) : run(*o); };
}

} // namespace calvora
