// calvora geometry undercut div|opt: the undercut decomposition on an STL mesh.
#include <CLI/CLI.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "command.h"
#include "exitCodes.h"
#include "failureReport.h"
#include "finiteOption.h"
#include "geometryTool.h"
#include "inputFile.h"
#include "library.h"
#include "namedFile.h"
#include "outputFolder.h"
#include "progressLine.h"
#include "qx/file.h"
#include "qx/replaceFile.h"
#include "qxUndercutDecomposition/ucApi.h"
#include "roiFile.h"
#include "undercutSettings.h"

namespace calvora {

namespace {

struct undercutOptions {
    std::string mesh, roi, blank, fixture, out;
    std::string library = "libqxUndercutDecomposition.so";
    bool roiDown = false, quiet = false;
    std::optional<double> aPh2, bPh2;
    std::string aPh2Given, bPh2Given;  // as the command line had them
    std::vector<std::string> sets;
};

// The request's arrays, owned here; the library only reads them.
struct requestData : toolMesh {
    std::vector<uint32_t> roi;
    toolPolygons2d blank, fixture;
};

// The triangles whose normal points down (z below 0).
std::vector<uint32_t> facingDown(const requestData& d) {
    std::vector<uint32_t> roi;
    for (size_t t = 0; t < d.triangles.size() / 3; ++t) {
        const T3DVECF& a = d.vertices[d.triangles[3 * t]];
        const T3DVECF& b = d.vertices[d.triangles[3 * t + 1]];
        const T3DVECF& c = d.vertices[d.triangles[3 * t + 2]];
        if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) < 0) roi.push_back(uint32_t(t));
    }
    return roi;
}

void takeRoi(const undercutOptions& o, requestData& d) {
    if (o.roiDown) {
        d.roi = facingDown(d);
        return;
    }
    std::ifstream in = openInput(o.roi);
    d.roi = d.fromFile(readRoi(in, o.roi));
}

// The XY contours of a polygon file (z is dropped); an empty path leaves the list empty.
void readContours(const std::string& path, toolPolygons2d& contours) {
    if (!path.empty()) contours = toolPolygons2d(readPolygonFile(path));
}

TIDXLIST asList(std::vector<uint32_t>& v) {
    return {v.empty() ? nullptr : v.data(), uint32_t(v.size()), uint32_t(v.size())};
}

T2DPOLYLIST asList(std::vector<T2DPOLY>& v) {
    return {v.empty() ? nullptr : v.data(), uint32_t(v.size())};
}

// The result files of --out; a write fault throws qx::exception or std::runtime_error.
class outFolder {
public:
    // Made from the part of its name held since the check.
    outFolder(const std::string& dir, const requestData& d) : mDir(dir), mData(d) {
        if (!outputFolder(dir).create(true))
            throw std::runtime_error("cannot write into " + shownName(dir) + ": " + std::strerror(errno));
    }

    // One index a line.
    void list(std::string_view name, const TIDXLIST& l) const { writeIndexFile(mData, l.items, l.count, path(name)); }

    // One land a line, its indices separated by blanks.
    void lands(std::string_view name, const TIDXLISTS& lands) const {
        std::string text;
        for (uint32_t k = 0; k < lands.count; ++k) {
            for (uint32_t i = 0; i < lands.items[k].count; ++i)
                text.append(i ? " " : "").append(std::to_string(mData.toFile(lands.items[k].items[i])));
            text += '\n';
        }
        qx::replaceFile(outputFile(path(name)), text.data(), text.size());
    }

    // The listed triangles of the mesh as a binary STL.
    void stl(std::string_view name, const TIDXLIST& l) const { writeTrianglesStl(mData, l.items, l.count, path(name)); }

private:
    std::string path(std::string_view name) const { return (std::filesystem::path(mDir) / name).string(); }

    std::string mDir;
    const requestData& mData;
};

// A file of --out: a list of triangles, as indices (".txt") or as a mesh (".stl"), or lands.
struct resultFile {
    std::string_view name;
    TIDXLIST TUcRes::*triangles;
    TIDXLISTS TUcRes::*lands;
};

constexpr resultFile kDivisionFiles[] = {
    {"singular.txt", &TUcRes::singular, nullptr},
    {"regular.txt", &TUcRes::regular, nullptr},
    {"singularLands.txt", nullptr, &TUcRes::singularLands},
    {"regularLands.txt", nullptr, &TUcRes::regularLands},
    {"singular.stl", &TUcRes::singular, nullptr},
    {"regular.stl", &TUcRes::regular, nullptr},
};
constexpr resultFile kOptimisationFiles[] = {
    {"covered.txt", &TUcRes::covered, nullptr},
    {"covered.stl", &TUcRes::covered, nullptr},
};

std::span<const resultFile> resultFiles(bool division) {
    if (division) return kDivisionFiles;
    return kOptimisationFiles;
}

void writeResults(const outFolder& out, const TUcRes& r, std::span<const resultFile> files) {
    for (const resultFile& f : files) {
        if (f.lands) out.lands(f.name, r.*f.lands);
        else if (f.name.ends_with(".stl")) out.stl(f.name, r.*f.triangles);
        else out.list(f.name, r.*f.triangles);
    }
}

void printCounts(const char* key, uint32_t n) {
    std::printf("%s %u\n", key, unsigned(n));
}

void printDivision(const TUcRes& r) {
    printCounts("singular", r.singular.count);
    printCounts("regular", r.regular.count);
    printCounts("singularLands", r.singularLands.count);
    printCounts("regularLands", r.regularLands.count);
}

void printVector(const char* key, const T3DVECF& v) {
    printValues(key, {v.x, v.y, v.z});
}

void printOptimisation(const TUcRes& r) {
    std::printf("coverOk %d\n", int(r.coverOk));
    printValues("coverRatio", {r.coverRatio});
    printValues("coverPercent", {r.coverPercent});
    printValues("rangePercent", {r.rangePercent});
    printValues("rangeFrom", {r.rangeFrom});
    printValues("rangeTo", {r.rangeTo});
    printVector("outerPoint", r.outerPoint);
    printVector("inwardDir", r.inwardDir);
    printVector("axisStart", r.axisStart);
    printVector("axisEnd", r.axisEnd);
    const double* f = r.axisFrame;
    const char* frameKeys[] = {"axisFrameU", "axisFrameW", "axisFrameN", "axisFrameOrigin"};
    for (int k = 0; k < 4; ++k) printValues(frameKeys[k], {f[3 * k], f[3 * k + 1], f[3 * k + 2]});
    const double* m = r.axisMatrix;
    for (int row = 0; row < 4; ++row) printValues("axisMatrix", {m[4 * row], m[4 * row + 1], m[4 * row + 2], m[4 * row + 3]});
    const TSECTOR& s = r.commonSection;
    printValues("commonSection", {s.from, s.to, s.apex.x, s.apex.y, s.apex.z, s.dirFrom.x, s.dirFrom.y, s.dirFrom.z,
                                  s.dirTo.x, s.dirTo.y, s.dirTo.z, s.length});
    printCounts("covered", r.covered.count);
}

enum class computation { division, optimisation };

// The stage report's labels are this wide (dots to column 100), each ending in a dot.
constexpr int kStageLabelWidth = 100;

// Whether standard output and standard error are one terminal, where the stage report and the
// progress line share the rows.
bool oneTerminal() {
    struct stat out {}, err {};
    return isatty(STDOUT_FILENO) && isatty(STDERR_FILENO) && fstat(STDOUT_FILENO, &out) == 0 &&
           fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
}

// The share done of the stage that the library's computation on one request is running, read
// while it works. When its stage report stands on the same terminal, the share goes after the
// report's open label; alone, the line names the stage.
class stageShare {
public:
    stageShare(decltype(&get_prg) progressOf, const TUcReq* req, bool afterLabel)
        : mProgressOf(progressOf), mReq(req), mAfterLabel(afterLabel) {}

    // Called on the progress line's thread only.
    std::string operator()() {
        // A failed stage leaves its label open, and the share last shown after it stands.
        if (mFailed) return mLast;
        const char* stage = nullptr;
        uint32_t done = 0, total = 0;
        mProgressOf(mReq, &stage, &done, &total);
        const std::string share = percent(done, total);
        if (!mAfterLabel) mLast = stage ? "undercut: " + (share.empty() ? share : share + " of ") + stage : "";
        // A label is only as wide as the report pads it when its name is shorter.
        else mLast = share.empty() || std::strlen(stage) >= size_t(kStageLabelWidth) ? "" : " " + share;
        return mLast;
    }

    // The computation has failed; called before the progress line goes.
    void failed() { mFailed = true; }

    openText after() const {
        return mAfterLabel ? openText{kStageLabelWidth, '.'} : openText{};
    }

private:
    decltype(&get_prg) mProgressOf;
    const TUcReq* mReq;
    bool mAfterLabel;
    std::atomic<bool> mFailed{false};
    std::string mLast;
};

// The parameter fields a code of the library comes from where their values alone need not
// fail: its status line names the options that set them.
struct fieldCode {
    ucStatus::stage computation;
    int32_t code;
    const char* fields[3];  // null after the last
};

constexpr ucStatus::stage kDiv = ucStatus::stage::division, kOpt = ucStatus::stage::optimisation;
constexpr fieldCode kFieldCodes[] = {
    {kDiv, int32_t(ucStatus::division::noThreads), {"n_thr"}},
    {kOpt, int32_t(ucStatus::optimisation::noSeed), {"a_ph2", "b_ph2"}},
    {kOpt, int32_t(ucStatus::optimisation::narrowSeedMode1), {"f_wid", "a_ph2", "b_ph2"}},
    {kOpt, int32_t(ucStatus::optimisation::narrowSeedMode2), {"f_wid", "a_ph2", "b_ph2"}},
    {kOpt, int32_t(ucStatus::optimisation::narrowSeedMode3), {"f_wid", "a_ph2", "b_ph2"}},
};

// The option that set a field of the computation's record or request; empty when none did.
std::string optionOf(const undercutOptions& o, const std::vector<undercutSetting>& settings, const std::string& prefix,
                     const std::string& field) {
    if (field == "a_ph2" && o.aPh2) return "--a-ph2 " + o.aPh2Given;
    if (field == "b_ph2" && o.bPh2) return "--b-ph2 " + o.bPh2Given;
    // The last setting of a field is the one in force.
    for (auto s = settings.rbegin(); s != settings.rend(); ++s)
        if (settingField(*s, prefix) == field) return "--set " + s->given;
    return {};
}

// The options the run set the failing code's fields from, empty when none did.
std::string statusOptions(const undercutOptions& o, const std::vector<undercutSetting>& settings, ucStatus::stage stage,
                          int32_t status) {
    const std::string prefix = stage == ucStatus::stage::division ? "div_" : "opt_";
    std::string options;
    for (const fieldCode& row : kFieldCodes) {
        if (row.computation != stage || row.code != status) continue;
        for (const char* field : row.fields) {
            const std::string option = field ? optionOf(o, settings, prefix, field) : "";
            if (!option.empty()) options += (options.empty() ? "" : ", ") + option;
        }
    }
    return options;
}

int run(const undercutOptions& o, computation which) {
    const bool division = which == computation::division;
    if (o.roiDown == !o.roi.empty()) throw CLI::ValidationError("give one of --roi FILE and --roi-down");
    if (!o.out.empty()) {
        std::vector<std::string_view> names;
        for (const resultFile& f : resultFiles(division)) names.push_back(f.name);
        checkFolderOutputs(o.out, "--out", names, {o.mesh, o.roi, o.blank, o.fixture, libraryInput(besideHost(o.library))});
    }
    std::vector<undercutSetting> settings;
    for (const std::string& s : o.sets) settings.push_back(parseUndercutSetting(s));
    checkUndercutSettings(settings, division ? "div_" : "opt_");

    requestData d;
    loadMesh(o.mesh, d, !o.roi.empty() || !o.out.empty());
    takeRoi(o, d);
    readContours(o.blank, d.blank);
    readContours(o.fixture, d.fixture);

    flatLibrary lib(besideHost(o.library));
    const char* exportName = division ? "get_div" : "get_opt";
    const auto iniReq = lib.function<decltype(&ini_Req)>("ini_Req");
    const auto iniRes = lib.function<decltype(&ini_Res)>("ini_Res");
    const auto clrRes = lib.function<decltype(&clr_Res)>("clr_Res");
    const auto compute = lib.function<decltype(&get_div)>(exportName);
    // The stage report is on unless the computation's own flag is set to 0.
    bool report = true;
    for (const undercutSetting& s : settings) {
        applyUndercutSetting(lib, s);
        if (std::string(s.setter->name) == (division ? "div_b_rti" : "opt_b_rti")) report = s.byte != 0;
    }

    TUcReq req;
    iniReq(&req);
    req.mesh = d.view();
    req.roi = asList(d.roi);
    req.blank = asList(d.blank.items);
    req.fixture = asList(d.fixture.items);
    if (o.aPh2) req.a_ph2 = *o.aPh2;
    if (o.bPh2) req.b_ph2 = *o.bPh2;
    TUcRes res;
    std::memset(static_cast<void*>(&res), 0, sizeof res);
    iniRes(&res);

    // The progress reader is the library's own addition: a library without it runs the same,
    // without a progress line.
    const auto progressOf = lib.exports("get_prg") ? lib.function<decltype(&get_prg)>("get_prg") : nullptr;
    int32_t status = 0;
    {
        stageShare share(progressOf, &req, report && oneTerminal());
        progressLine progress(o.quiet || !progressOf, std::ref(share), share.after());
        status = compute(&req, &res);
        if (status < 0) share.failed();
    }
    std::fflush(stdout);
    // A failing stage leaves its report line open.
    if (status < 0 && report) std::printf("\n");
    const ucStatus::stage stage = division ? ucStatus::stage::division : ucStatus::stage::optimisation;
    const int code =
        reportStatus(exportName, status, ucStatus::statusText(stage, status), statusOptions(o, settings, stage, status));
    int result = code;
    if (status == 0) {
        division ? printDivision(res) : printOptimisation(res);
        if (!o.out.empty()) {
            try {
                const outFolder out(o.out, d);
                writeResults(out, res, resultFiles(division));
            } catch (const std::exception& e) {
                // Reported here: the result is still the library's to release.
                reportFailure(e);
                result = exitFailed;
            }
        }
    }
    clrRes(&res);
    std::fflush(stdout);
    return result;
}

void defineCommon(CLI::App& cmd, undercutOptions& o, const std::string& setExample) {
    cmd.add_option("MESH", o.mesh, "The dental mesh (binary or ASCII STL), welded exactly")->required()->check(inputFile());
    auto* roi = cmd.add_option("--roi", o.roi, "The undercut triangles: one triangle index a line")
                    ->type_name("FILE")
                    ->check(inputFile());
    auto* down = cmd.add_flag("--roi-down", o.roiDown, "The undercut triangles are those whose normal has z < 0");
    roi->excludes(down);
    // The library refuses a section end below 0 or above 360 whatever the mesh.
    cmd.add_option("--a-ph2", o.aPh2, "Start of the milling section in degrees, 0 to 360 (default 10)")
        ->type_name("DEGREES")
        ->check(finiteNumber())
        ->check(numberRange(0, 360))
        ->each([&o](const std::string& given) { o.aPh2Given = given; });
    cmd.add_option("--b-ph2", o.bPh2, "End of the milling section in degrees, 0 to 360 (default 170)")
        ->type_name("DEGREES")
        ->check(finiteNumber())
        ->check(numberRange(0, 360))
        ->each([&o](const std::string& given) { o.bPh2Given = given; });
    cmd.add_option("--set", o.sets, "A setter of the library, e.g. " + setExample + " (repeatable)")->type_name("NAME=VALUE");
    cmd.add_option("--out", o.out, "Folder for the result lists and meshes")->type_name("DIR");
    addQuietFlag(cmd, o.quiet);
    addLibraryOption(cmd, o.library);
}

commandRun runWith(std::shared_ptr<undercutOptions> o, computation which) {
    return [o, which]() { return run(*o, which); };
}

} // namespace

commandRun defineGeometryUndercut(CLI::App& cmd) {
    cmd.require_subcommand(1);
    auto div = std::make_shared<undercutOptions>();
    auto opt = std::make_shared<undercutOptions>();
    CLI::App* divCmd = cmd.add_subcommand("div", "Divide the undercut triangles into singular and regular sets (get_div)");
    defineCommon(*divCmd, *div, "div_M_gap=chk");
    // get_div refuses a request without both.
    divCmd->add_option("--blank", div->blank, "Polygon file: the blank's border contours (XY)")
        ->type_name("FILE")
        ->required()
        ->check(inputFile());
    divCmd->add_option("--fixture", div->fixture, "Polygon file: the fixture's border contours (XY)")
        ->type_name("FILE")
        ->required()
        ->check(inputFile());
    CLI::App* optCmd = cmd.add_subcommand("opt", "Find a milling direction over the undercut triangles (get_opt)");
    defineCommon(*optCmd, *opt, "opt_n_thr=2");
    const commandRun runDiv = runWith(div, computation::division), runOpt = runWith(opt, computation::optimisation);
    return [divCmd, runDiv, runOpt]() { return divCmd->parsed() ? runDiv() : runOpt(); };
}

} // namespace calvora
