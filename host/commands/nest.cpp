// calvora nest SCENE.xml: loads the nesting plug-in by file name and places the scene's parts.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "command.h"
#include "exitCodes.h"
#include "failureReport.h"
#include "inputFile.h"
#include "namedFile.h"
#include "outputFiles.h"
#include "nest/scene.h"
#include "outputText.h"
#include "plugin.h"
#include "progressLine.h"
#include "qx/replaceFile.h"
#include "qxDental/iAutonesting.h"
#include "qxDental/nestInitConditionProperties.h"
#include "qxappBase/appGlobals.h"

namespace calvora {

namespace {

constexpr const char* kJournalVariable = "CALVORA_NEST_JOURNAL";

struct options {
    std::string scene, out, svg;
    std::string pluginFile = "nestingApi.so";
    bool quiet = false;
};

// The file the kernel's call journal goes to; empty: no journal.
std::string journalFile()
{
    const char* path = std::getenv(kJournalVariable);
    return path ? path : "";
}

// Keeps each message event's text and prints it once the progress line is gone.
struct messagePrinter : qx::refObj, qx::iObserver {
    std::vector<std::string> texts;
    void onEvent(int32_t event, qx::iObservable*, const char16_t*, qx::iEventParams* params) override
    {
        if (event != qxdental::kEventMessage || !params) return;
        const auto* p = static_cast<const qxdental::eventParams201*>(params);
        if (p->text) texts.push_back(qx::string(p->text).toUtf8());
    }
    void print()
    {
        for (const std::string& t : texts) std::printf("%s\n", t.c_str());
        texts.clear();
    }
};

// The scene's settings and start conditions, as the host would hold them.
void applyHostState(const nest::scene& s)
{
    for (const auto& [name, value] : s.settings)
        qxdental::appGlobals::instance().setValue(qx::string::fromUtf8(name), qx::string::fromUtf8(value));
    if (s.hasLocation) {
        qx::refPtr<qxdental::nestInitConditionProperties> p(new qxdental::nestInitConditionProperties);
        p->setProperty(u"location", qx::genericValue(int32_t(s.location)));
        qxdental::nestInitConditionProperties::setInstance(p);
    }
}

// With CALVORA_NEST_JOURNAL set, the kernel keeps a journal of its calls while the plug-in runs;
// it is handed to `into` when the run ends, also when the plug-in failed.
class journal {
public:
    explicit journal(std::optional<std::string>& into) : mInto(into)
    {
        if (journalFile().empty()) return;
        mKernel = std::make_unique<flatLibrary>(besideHost("libautoNestCore.so"));
        mKernel->function<void (*)(int32_t)>("anc_setJournal")(1);
    }
    journal(const journal&) = delete;
    journal& operator=(const journal&) = delete;
    ~journal()
    {
        if (!mKernel) return;
        mInto = mKernel->function<const char* (*)()>("anc_journal")();
        mKernel->function<void (*)(int32_t)>("anc_setJournal")(0);
    }

private:
    std::optional<std::string>& mInto;
    std::unique_ptr<flatLibrary> mKernel;
};

// The journal goes to its file as every output does: whole or not at all, a link there replaced
// rather than followed; none when the kernel kept none. A failure is reported here (false).
bool writeJournal(const std::optional<std::string>& text)
{
    if (!text) return true;
    try {
        qx::replaceFile(outputFile(journalFile()), text->data(), text->size());
        return true;
    } catch (const qx::exception& e) {
        reportFailure(e);
        return false;
    }
}

using callCounts = std::map<const qxdental::nestedPart*, int>;

// A part is placed once the plug-in has switched its nesting controller.
bool placedSince(const qxdental::nestedPart& p, const callCounts& before)
{
    return p.nestingControllerCalls() > before.at(&p);
}

// Parts placed of parts to place, while the plug-in runs.
progressLine::measure placedCount(const nest::scene& s, const callCounts& before)
{
    return [&s, &before] {
        size_t placed = 0;
        for (const auto& p : s.request) placed += placedSince(*p, before);
        return "nest: " + std::to_string(placed) + " of " + std::to_string(s.request.size()) + " parts placed";
    };
}

// Every output against one input of the run. The scene is checked before it is read; its meshes
// are known once it is, still before the plug-in runs or anything is printed.
void checkOutputsAgainst(const options& o, const std::string& input)
{
    checkOutputs({{o.out, "--out"}, {o.svg, "--svg"}, {journalFile(), kJournalVariable}}, {input});
}

// The plug-in's answer for the scene's request; its messages are printed, also when it fails.
// The kernel's journal of the run goes to journalText.
bool placeParts(const options& o, const nest::scene& s, const callCounts& before,
                std::optional<std::string>& journalText)
{
    qx::refPtr<messagePrinter> printer(new messagePrinter);
    try {
        plugin<qxdental::iAutonesting> nester(besideHost(o.pluginFile), "createInterface", {"a nesting plug-in", 1});
        qx::refPtr<qxdental::iAutonesting> api = nester.create();
        api->addObserver(printer.get());
        bool result = false;
        {
            journal j(journalText);
            progressLine progress(o.quiet, placedCount(s, before));
            result = api->nest(s.model, s.request);
        }
        printer->print();
        api->removeAllObservers();
        nester.release(api);
        nester.unload();
        return result;
    } catch (...) {
        printer->print();
        throw;  // reported by main, the plug-in still loaded: the error's class may be its own
    }
}

int run(const options& o)
{
    checkOutputsAgainst(o, o.scene);
    checkOutputsAgainst(o, libraryInput(besideHost(o.pluginFile)));
    nest::scene s = nest::readScene(o.scene);
    for (const std::string& mesh : s.meshFiles) checkOutputsAgainst(o, mesh);
    applyHostState(s);

    callCounts callsBefore;
    for (const auto& p : s.request) callsBefore[p.get()] = p->nestingControllerCalls();
    std::optional<std::string> journalText;
    bool answered = false;
    try {
        answered = placeParts(o, s, callsBefore, journalText);
    } catch (...) {
        writeJournal(journalText);
        throw;
    }
    const bool journalWritten = writeJournal(journalText);
    if (!answered) {
        reportFailure("the nesting plug-in answered false (no fixture, no fixture properties or no slot area)");
        return exitFailed;
    }

    std::map<const qxdental::nestedPart*, bool> placed;
    bool all = true;
    for (const nest::scenePart& sp : s.parts) {
        if (!sp.requested) continue;
        const bool done = placedSince(*sp.part, callsBefore);
        placed[sp.part.get()] = done;
        all = all && done;
        // An id with a line break must not print a line that reads as another part's result.
        std::printf("%s %s\n", oneLine(sp.id).c_str(), done ? "placed" : "not placed");
    }
    if (!o.out.empty()) nest::writePlaced(s, placed, o.out);
    if (!o.svg.empty()) nest::writeSvg(s, placed, o.svg);
    if (!journalWritten) return exitFailed;
    return all ? exitDone : exitNo;
}

} // namespace

commandRun defineNest(CLI::App& cmd)
{
    cmd.footer("Exit: 0 all placed, 1 some not, 2 the scene or a mesh it names missing or unreadable, the\n"
               "plug-in not loadable, answering false or failing, or an output that cannot be written (on\n"
               "standard error), 4 a bad scene (file, line and reason), 64 wrong usage.");
    auto o = std::make_shared<options>();
    cmd.add_option("SCENE", o->scene, "The scene: blank, fixture and parts (XML)")->required()->check(inputFile());
    cmd.add_option("--out", o->out, "Write the scene with the new transformations and placed=\"1|0\"")->type_name("FILE");
    cmd.add_option("--svg", o->svg, "Draw the blank, its areas and the parts")->type_name("FILE");
    cmd.add_option("--plugin", o->pluginFile, "The nesting plug-in (default: nestingApi.so beside calvora)")
        ->type_name("FILE");
    addQuietFlag(cmd, o->quiet);
    return [o] { return run(*o); };
}

} // namespace calvora
