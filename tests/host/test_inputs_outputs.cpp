// One answer per mistake in every command: each input the host reads (named on the command line
// or inside an input file) that is missing, closed to reading or no regular file; each output
// it writes that cannot be one, refused before any work.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include "runProgram.h"
#include "scopedEnv.h"
#include "tempFolder.h"
#include "unprivileged.h"

namespace {

namespace fs = std::filesystem;

const std::string kSamples = CALVORA_SAMPLES;
const std::string kBin = fs::path(CALVORA_EXE).parent_path();

std::vector<std::string> filesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file()) names.push_back(e.path().filename());
    return names;
}

// The build folder as the unprivileged user can reach it: commands load their modules and
// plug-ins from beside the program.
const reachableCopy& reachableBuild() {
    static const reachableCopy copy(kBin, filesOf(kBin));
    return copy;
}

// The folder one run works in, open to every user, and what the row puts in it.
struct runFolder {
    tempFolder tmp;
    runFolder() { ::chmod(tmp.path.c_str(), 0777); }
    std::string at(const std::string& name) const { return tmp.at(name); }
    // A copy of a sample (a name under samples/), readable by every user.
    std::string copy(const std::string& sample, const std::string& name) const {
        fs::copy_file(kSamples + "/" + sample, at(name), fs::copy_options::overwrite_existing);
        ::chmod(at(name).c_str(), 0644);
        return at(name);
    }
    std::string write(const std::string& name, const std::string& text) const {
        const std::string full = tmp.write(name, text);
        ::chmod(full.c_str(), 0644);
        return full;
    }
    std::set<std::string> names() const {
        std::set<std::string> all;
        for (const auto& e : fs::recursive_directory_iterator(tmp.path)) all.insert(e.path());
        return all;
    }
};

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string shown(const std::vector<std::string>& args) {
    std::string s = "calvora";
    for (const std::string& a : args) s += " " + a;
    return s;
}

programRun runCalvora(std::vector<std::string> args) {
    args.insert(args.begin(), CALVORA_EXE);
    return runProgram(std::move(args));
}

// As the unprivileged user where the tests run as root (root reads every file); code -2 when
// that user cannot run the build's programs here.
programRun runAsUser(const runFolder& run, std::vector<std::string> args) {
    if (::geteuid() != 0) return runCalvora(std::move(args));
    const reachableCopy& copy = reachableBuild();
    if (!copy.made()) return {-2, {}, {}};
    args.insert(args.begin(), copy.at("calvora"));
    const std::string codeFile = run.at(".code"), errFile = run.at(".err");
    const int ok = asUnprivilegedUser(
        [&] {
            ::setenv("TMPDIR", run.tmp.path.c_str(), 1);
            if (!canRunFrom(copy)) return 1;
            const programRun p = runProgram(args);
            std::ofstream(codeFile) << p.code;
            std::ofstream(errFile) << p.err;
            return 0;
        },
        1);
    if (ok != 0) return {-2, {}, {}};
    programRun p;
    p.code = std::stoi(fileBytes(codeFile));
    p.err = fileBytes(errFile);
    fs::remove(codeFile);
    fs::remove(errFile);
    return p;
}

// ---- inputs ----------------------------------------------------------------------------------

struct inputRow {
    std::string file;  // the input under test, by its name in the run folder
    // The command line without the program. It copies or writes in whatever else the command
    // needs; `faulty` is the full name of the input under test.
    std::function<std::vector<std::string>(const runFolder& run, const std::string& faulty)> args;
};

enum class inputFault { missing, closed, pipe };

void expectInputAnswer(const inputRow& row, inputFault fault) {
    runFolder run;
    const std::string faulty = run.at(row.file);
    const std::vector<std::string> args = row.args(run, faulty);
    fs::remove(faulty);
    programRun p;
    std::string said;
    int code = 2;
    switch (fault) {
    case inputFault::missing:
        p = runCalvora(args);
        said = "calvora: File " + faulty + " not found!";
        break;
    case inputFault::closed:
        run.write(row.file, "x\n");
        ::chmod(faulty.c_str(), 0);
        p = runAsUser(run, args);
        if (p.code == -2) {
            GTEST_SKIP() << "the unprivileged user cannot run the build's programs here: " << shown(args);
        }
        said = "calvora: Error reading file " + faulty + ": Permission denied";
        break;
    case inputFault::pipe:
        ::mkfifo(faulty.c_str(), 0644);
        p = runCalvora(args);
        said = faulty + ": not a regular file";  // after the operand's name, where it has one
        code = 64;
        break;
    }
    EXPECT_EQ(p.code, code) << shown(args) << "\n" << p.err;
    const std::string first = firstLine(p.err);
    EXPECT_TRUE(first.starts_with("calvora: ") && first.ends_with(said)) << shown(args) << "\n" << first;
    EXPECT_EQ(p.out, "") << shown(args);
}

void expectInputRows(const std::vector<inputRow>& rows) {
    for (const inputRow& row : rows)
        for (const inputFault f : {inputFault::missing, inputFault::closed, inputFault::pipe})
            expectInputAnswer(row, f);
}

// A refusal before the work: its exit code and words, nothing printed and nothing written.
void expectRefusedFirst(const runFolder& run, const std::vector<std::string>& args, bool asUser, int code,
                        const std::string& said) {
    const std::set<std::string> before = run.names();
    const programRun p = asUser ? runAsUser(run, args) : runCalvora(args);
    if (p.code == -2) GTEST_SKIP() << "the unprivileged user cannot run the build's programs here: " << shown(args);
    EXPECT_EQ(p.code, code) << shown(args) << "\n" << p.err;
    EXPECT_NE(firstLine(p.err).find(said), std::string::npos) << shown(args) << "\n" << p.err;
    EXPECT_EQ(p.out, "") << shown(args);
    EXPECT_EQ(run.names(), before) << shown(args) << ": wrote before it refused";
}

// ---- outputs ---------------------------------------------------------------------------------

struct outputRow {
    std::string option;  // the option or operand that names the output, as the refusal names it
    std::string ext;     // how the output's name ends
    std::string sample;  // the run's main input, a name under samples/
    // The command line without the program, `in` the copy of the sample, `out` the output.
    std::function<std::vector<std::string>(const runFolder& run, const std::string& in, const std::string& out)> args;
};

enum class outputFault { folder, danglingLink, pipe, noFolder, input };

void expectOutputAnswer(const outputRow& row, outputFault fault) {
    runFolder run;
    const std::string in = run.copy(row.sample, "in" + fs::path(row.sample).extension().string());
    std::string out = run.at("out" + row.ext), said;
    int code = 64;
    switch (fault) {
    case outputFault::folder:
        fs::create_directory(out);
        said = row.option + ": " + out + ": a folder, not a file";
        break;
    case outputFault::danglingLink:
        fs::create_symlink(run.at("nowhere"), out);
        said = row.option + ": " + out + ": a link to nothing";
        break;
    case outputFault::pipe:  // a write replaces only a regular file
        ::mkfifo(out.c_str(), 0644);
        said = row.option + ": " + out + ": not a regular file";
        break;
    case outputFault::noFolder:
        out = run.at("gone/out" + row.ext);
        said = "calvora: Error writing file " + out + ": No such file or directory";
        code = 2;
        break;
    case outputFault::input:
        out = in;
        said = row.option + ": " + out + ": also an input of this run";
        break;
    }
    expectRefusedFirst(run, row.args(run, in, out), false, code, said);
}

void expectOutputRows(const std::vector<outputRow>& rows) {
    for (const outputRow& row : rows)
        for (const outputFault f : {outputFault::folder, outputFault::danglingLink, outputFault::pipe,
                                    outputFault::noFolder, outputFault::input})
            expectOutputAnswer(row, f);
}

// ---- results folders -------------------------------------------------------------------------

// A results folder the command is told to use, by an option or inside an input file: a file or
// a link to nothing there is wrong usage, a folder closed to writing (or the nearest folder
// above that is there) a write fault with the system's reason; both before any work.
struct folderRow {
    std::string source;  // how the refusal names where the folder was given
    std::function<std::vector<std::string>(const runFolder& run, const std::string& folder)> args;
};

enum class folderFault { file, danglingLink, closed, closedParent };

void expectFolderAnswer(const folderRow& row, folderFault fault) {
    runFolder run;
    std::string folder = run.at("results"), said;
    int code = 64;
    bool asUser = false;
    switch (fault) {
    case folderFault::file:
        run.write("results", "x\n");
        said = row.source + ": not a folder: " + folder + ": Not a directory";
        break;
    case folderFault::danglingLink:
        fs::create_symlink(run.at("nowhere"), folder);
        said = row.source + ": " + folder + ": a link to nothing";
        break;
    case folderFault::closed:
    case folderFault::closedParent:
        fs::create_directory(run.at("shut"));
        ::chmod(run.at("shut").c_str(), 0555);
        folder = run.at(fault == folderFault::closed ? "shut" : "shut/results");
        said = "calvora: cannot write into " + folder + ": Permission denied";
        code = 2;
        asUser = true;
        break;
    }
    expectRefusedFirst(run, row.args(run, folder), asUser, code, said);
}

void expectFolderRows(const std::vector<folderRow>& rows) {
    for (const folderRow& row : rows)
        for (const folderFault f :
             {folderFault::file, folderFault::danglingLink, folderFault::closed, folderFault::closedParent})
            expectFolderAnswer(row, f);
}

} // namespace

TEST(InputsAndOutputs, MeshInputs) {
    expectInputRows({
        {"gone.stl", [](const runFolder&, const std::string& f) { return std::vector<std::string>{"mesh", "info", f}; }},
        {"gone.stl", [](const runFolder& r, const std::string& f) {
             return std::vector<std::string>{"mesh", "convert", f, r.at("out.stl")};
         }},
    });
}

TEST(InputsAndOutputs, MeshOutputs) {
    expectOutputRows({
        {"OUT", ".stl", "meshes/tetra.stl", [](const runFolder&, const std::string& in, const std::string& out) {
             return std::vector<std::string>{"mesh", "convert", in, out};
         }},
    });
}

namespace {

// A db command line whose other inputs are there: "in.xml" for IN or FILE where the row does not
// put the faulty input there.
std::vector<std::string> dbRun(const runFolder& run, std::vector<std::string> args) {
    run.write("in.xml", "<parts/>\n");
    args.insert(args.begin(), "db");
    return args;
}

// The part-type table, named by its folder: there or not, both fine, so only a table that is
// there and cannot be read is a fault. The folder is open to the unprivileged user, who writes
// the table.
const std::string kPartTypeTable = "cfg/cvPartType.cvdb";

std::string partTypeFolder(const runFolder& run) {
    fs::create_directory(run.at("cfg"));
    ::chmod(run.at("cfg").c_str(), 0777);
    return run.at("cfg");
}

} // namespace

TEST(InputsAndOutputs, DbInputs) {
    expectInputRows({
        {"gone.key", [](const runFolder& r, const std::string& f) {
             return dbRun(r, {"--key-file", f, "format", r.at("in.xml")});
         }},
        {"gone.bases", [](const runFolder& r, const std::string& f) {
             return dbRun(r, {"--key-bases", f, "format", r.at("in.xml")});
         }},
        {"gone.xml", [](const runFolder& r, const std::string& f) {
             return dbRun(r, {"encrypt", f, r.at("out.cvdb")});
         }},
        {"gone.cvdb", [](const runFolder& r, const std::string& f) {
             return dbRun(r, {"decrypt", f, r.at("out.xml")});
         }},
        {"gone.cvdb", [](const runFolder& r, const std::string& f) { return dbRun(r, {"format", f}); }},
        {"gone.cvdb", [](const runFolder& r, const std::string& f) { return dbRun(r, {"backup", f}); }},
        {"gone.cvdb", [](const runFolder& r, const std::string& f) { return dbRun(r, {"convert", f}); }},
    });
    const std::vector<inputRow> tables = {
        {kPartTypeTable, [](const runFolder& r, const std::string&) {
             return dbRun(r, {"--config-db", partTypeFolder(r), "parttypes"});
         }},
        {kPartTypeTable, [](const runFolder& r, const std::string&) {
             return dbRun(r, {"--config-db", partTypeFolder(r), "parttype", "veneer_single", "on"});
         }},
    };
    for (const inputRow& row : tables)
        for (const inputFault f : {inputFault::closed, inputFault::pipe}) expectInputAnswer(row, f);
}

TEST(InputsAndOutputs, DbOutputs) {
    expectOutputRows({
        {"OUT", ".cvdb", "db/parts.xml", [](const runFolder&, const std::string& in, const std::string& out) {
             return std::vector<std::string>{"db", "encrypt", in, out};
         }},
        {"OUT", ".xml", "db/parts.xml", [](const runFolder&, const std::string& in, const std::string& out) {
             return std::vector<std::string>{"db", "decrypt", in, out};
         }},
        // A key file is an input of the run as well.
        {"OUT", ".cvdb", "db/parts.xml", [](const runFolder& r, const std::string& in, const std::string& out) {
             r.write("key.txt", "key\n");
             return std::vector<std::string>{"db", "--key-file", in, "encrypt", r.at("key.txt"), out};
         }},
    });
    // The part-type table that parttype writes: its folder is made when missing.
    const struct {
        const char* what;
        std::function<void(const runFolder&)> make;
        std::vector<std::string> extra;  // before the command
        std::string said;
    } tables[] = {
        {"a folder", [](const runFolder& r) { fs::create_directories(r.at(kPartTypeTable)); }, {},
         "--config-db: {T}: a folder, not a file"},
        {"a link to nothing", [](const runFolder& r) { fs::create_symlink(r.at("nowhere"), r.at(kPartTypeTable)); }, {},
         "--config-db: {T}: a link to nothing"},
        {"a key file", [](const runFolder& r) { r.write(kPartTypeTable, "key\n"); }, {"--key-file", "{T}"},
         "--config-db: {T}: also an input of this run"},
        {"a folder that is a file", [](const runFolder& r) { fs::remove(r.at("cfg")); r.write("cfg", "x"); }, {},
         "--config-db: not a folder: {C}"},
    };
    for (const auto& c : tables) {
        runFolder run;
        fs::create_directory(run.at("cfg"));
        c.make(run);
        const auto named = [&](std::string s) {
            for (const auto& [mark, value] : {std::pair{"{T}", run.at(kPartTypeTable)}, std::pair{"{C}", run.at("cfg")}})
                if (const size_t at = s.find(mark); at != std::string::npos) s.replace(at, 3, value);
            return s;
        };
        std::vector<std::string> args = {"db"};
        for (const std::string& a : c.extra) args.push_back(named(a));
        for (const char* a : {"--config-db", "{C}", "parttype", "veneer_single", "on"}) args.push_back(named(a));
        const std::set<std::string> before = run.names();
        const programRun p = runCalvora(args);
        EXPECT_EQ(p.code, 64) << c.what << "\n" << p.err;
        EXPECT_NE(firstLine(p.err).find(named(c.said)), std::string::npos) << c.what << "\n" << p.err;
        EXPECT_EQ(p.out, "") << c.what;
        EXPECT_EQ(run.names(), before) << c.what << ": wrote before it refused";
    }
}

TEST(InputsAndOutputs, ComputeInputs) {
    expectInputRows({
        {"gone.pgm", [](const runFolder&, const std::string& f) { return std::vector<std::string>{"compute", "pgm", f}; }},
        {"gone.stl", [](const runFolder&, const std::string& f) {
             return std::vector<std::string>{"compute", "run-test-program", "--device-types", "cpu", "--mesh", f};
         }},
    });
}

TEST(InputsAndOutputs, ComputeOutputs) {
    expectOutputRows({
        {"--pgm", ".pgm", "meshes/tetra.stl", [](const runFolder&, const std::string& in, const std::string& out) {
             return std::vector<std::string>{"compute", "run-test-program", "--device-types", "cpu", "--mesh", in, "--pgm", out};
         }},
    });
}

namespace {

// A scene that names `mesh` (relative to the scene) for its one part, beside it in the run folder.
std::string sceneNaming(const runFolder& run, const std::string& mesh) {
    return run.write("scene.xml", "<nestScene><blank><outline>0,0 20,0 20,20 0,20</outline>"
                                  "<part id=\"a\" nest=\"1\" mesh=\"" + fs::path(mesh).filename().string() +
                                      "\"/></blank></nestScene>\n");
}

} // namespace

TEST(InputsAndOutputs, NestInputs) {
    expectInputRows({
        {"gone.xml", [](const runFolder&, const std::string& f) { return std::vector<std::string>{"nest", f}; }},
        {"gone.stl", [](const runFolder& r, const std::string& f) {
             return std::vector<std::string>{"nest", sceneNaming(r, f)};
         }},
    });
}

TEST(InputsAndOutputs, NestOutputs) {
    const auto sceneWith = [](const char* option) {
        return [option](const runFolder&, const std::string& in, const std::string& out) {
            return std::vector<std::string>{"nest", in, option, out};
        };
    };
    // The run's input here is the mesh the scene names.
    const auto meshOf = [](const char* option) {
        return [option](const runFolder& r, const std::string& in, const std::string& out) {
            return std::vector<std::string>{"nest", sceneNaming(r, in), option, out};
        };
    };
    expectOutputRows({
        {"--out", ".xml", "nesting/scene.xml", sceneWith("--out")},
        {"--svg", ".svg", "nesting/scene.xml", sceneWith("--svg")},
        {"--out", ".xml", "meshes/tetra.stl", meshOf("--out")},
        {"--svg", ".svg", "meshes/tetra.stl", meshOf("--svg")},
    });
}

// The loaders open the files an input names beside it themselves: only the file itself is the host's.
TEST(InputsAndOutputs, ImportInputs) {
    expectInputRows({
        {"gone.stl", [](const runFolder&, const std::string& f) { return std::vector<std::string>{"import", f}; }},
    });
}

// ---- script ----------------------------------------------------------------------------------

// The script file and the object model of either verb. "script" writes no file of its own
// (the objects are dumped on standard output), so it has no outputs to check.
TEST(InputsAndOutputs, ScriptInputs) {
    using args = std::vector<std::string>;
    expectInputRows({
        {"s.qxs", [](const runFolder&, const std::string& f) { return args{"script", "run", f}; }},
        {"model.xml", [](const runFolder&, const std::string& f) {
             return args{"script", "eval", "return(1)", "--objects", f};
         }},
        {"model.xml", [](const runFolder& r, const std::string& f) {
             return args{"script", "run", r.write("s.qxs", "return(1)\n"), "--objects", f};
         }},
    });
}

// Files a library finds and reads by itself, closed to reading: each said "Error reading file
// NAME" without the system's reason. The library's own words stay; the reason follows them.
TEST(InputsAndOutputs, FilesALibraryReadsSayWhyTheyCannotBeRead) {
    using words = std::vector<std::string>;
    const struct {
        std::string file;  // closed to reading
        std::function<words(const runFolder& run)> args;
    } rows[] = {
        {"tools.qxscr", [](const runFolder& r) {
             r.write("tools.qxscr", "scrdef area(in x) { return(x) }\n");
             return words{"script", "run", r.write("s.qxs", "callfunction($tools$area, \"2\")\n")};
         }},
        {"case.constructionInfo", [](const runFolder& r) {
             r.copy("import/case.constructionInfo", "case.constructionInfo");
             return words{"import", r.copy("import/case_11.stl", "case_11.stl")};
         }},
    };
    for (const auto& row : rows) {
        runFolder run;
        const words a = row.args(run);
        ::chmod(run.at(row.file).c_str(), 0);
        const programRun p = runAsUser(run, a);
        if (p.code == -2) GTEST_SKIP() << "the unprivileged user cannot run the build's programs here: " << shown(a);
        EXPECT_EQ(p.code, 2) << shown(a) << "\n" << p.err;
        const std::string first = firstLine(p.err);
        EXPECT_TRUE(first.starts_with("calvora: ") &&
                    first.ends_with(": Error reading file " + run.at(row.file) + ": Permission denied"))
            << shown(a) << "\n" << first;
    }
}

// ---- nc --------------------------------------------------------------------------------------

namespace {

// A run file of one stock; a mesh, when given, is the file of a model, relative to the run file.
std::string ncRunFile(const runFolder& run, const std::string& mesh = {}) {
    const std::string model = mesh.empty() ? "" : "<model name=\"m\" stock=\"0\" stl=\"" + mesh + "\"/>";
    return run.write("run.xml", "<ncrun><stock name=\"s\"/>" + model + "</ncrun>\n");
}


} // namespace

TEST(InputsAndOutputs, NcInputs) {
    using args = std::vector<std::string>;
    expectInputRows({
        // The plug-in named by a path.
        {"plugin.so", [](const runFolder&, const std::string& f) { return args{"nc", "info", f}; }},
        {"plugin.so", [](const runFolder& r, const std::string& f) {
             return args{"nc", "run", f, ncRunFile(r), "--calc", r.at("calc")};
         }},
        {"run.xml", [](const runFolder& r, const std::string& f) {
             return args{"nc", "run", "outputTravon.so", f, "--calc", r.at("calc")};
         }},
        // A model's mesh, named inside the run file relative to it.
        {"crown.stl", [](const runFolder& r, const std::string&) {
             return args{"nc", "run", "outputTravon.so", ncRunFile(r, "crown.stl"), "--calc", r.at("calc")};
         }},
    });
}

// The calculation folder is the one output of "nc run": it is checked before the plug-in
// loads, here a file that is no library (loaded first, it would fail on that).
TEST(InputsAndOutputs, NcOutputs) {
    using args = std::vector<std::string>;
    expectFolderRows({
        {"--calc", [](const runFolder& r, const std::string& folder) {
             return args{"nc", "run", r.write("plugin.so", "no library\n"), ncRunFile(r), "--calc", folder};
         }},
        {"the run file's calculationpath", [](const runFolder& r, const std::string& folder) {
             const std::string runFile = r.write(
                 "run.xml", "<ncrun><config key=\"calculationpath\" value=\"" + folder + "\"/><stock name=\"s\"/></ncrun>\n");
             return args{"nc", "run", r.write("plugin.so", "no library\n"), runFile};
         }},
    });
}

// ---- geometry --------------------------------------------------------------------------------

namespace {

using argList = std::vector<std::string>;

// The other inputs of a geometry run, copied in beside the one under test.
std::string geometrySample(const runFolder& run, const std::string& name) {
    return run.copy("geometry/" + name, name);
}

} // namespace

TEST(InputsAndOutputs, GeometryInputs) {
    const argList clipWords = {"--classes", "ir", "--choice", "a"};
    const argList maskWords = {"--cell", "0.05", "--height", "0", "--region-filter", "i", "--height-filter", "u-"};
    const auto with = [](argList words, const argList& more) {
        words.insert(words.end(), more.begin(), more.end());
        return words;
    };
    const auto blank = [](const runFolder& r) { return geometrySample(r, "undercut_blank.pol"); };
    const auto fixture = [](const runFolder& r) { return geometrySample(r, "undercut_fixture.pol"); };
    const auto mesh = [](const runFolder& r) { return geometrySample(r, "undercut.stl"); };
    expectInputRows({
        {"gone.pol", [](const runFolder&, const std::string& f) { return argList{"geometry", "incircle", f}; }},
        {"gone.pol", [](const runFolder&, const std::string& f) { return argList{"geometry", "maxcircle", f}; }},
        {"gone.pol",
         [](const runFolder&, const std::string& f) { return argList{"geometry", "abutment", f, "--threshold", "5"}; }},
        {"gone.stl",
         [&](const runFolder& r, const std::string& f) {
             return with({"geometry", "clip", f, geometrySample(r, "clip_contour.pol")}, clipWords);
         }},
        {"gone.pol",
         [&](const runFolder& r, const std::string& f) { return with({"geometry", "clip", mesh(r), f}, clipWords); }},
        {"gone.stl",
         [&](const runFolder& r, const std::string& f) {
             return with({"geometry", "region-mask", f, geometrySample(r, "clip_contour.pol")}, maskWords);
         }},
        {"gone.pol",
         [&](const runFolder& r, const std::string& f) {
             return with({"geometry", "region-mask", mesh(r), f}, maskWords);
         }},
        {"gone.stl", [](const runFolder&, const std::string& f) { return argList{"geometry", "mill-direction", f}; }},
        {"gone.txt", [](const runFolder&, const std::string& f) { return argList{"geometry", "mill-direction", f}; }},
        {"gone.xml", [](const runFolder&, const std::string& f) { return argList{"geometry", "pins", f}; }},
        {"gone.stl", [](const runFolder&, const std::string& f) { return argList{"geometry", "features", "both", f}; }},
        {"gone.stl",
         [&](const runFolder& r, const std::string& f) {
             return argList{"geometry", "undercut", "div", f, "--roi-down", "--blank", blank(r), "--fixture", fixture(r)};
         }},
        {"gone.txt",
         [&](const runFolder& r, const std::string& f) {
             return argList{"geometry", "undercut", "div", mesh(r), "--roi", f, "--blank", blank(r), "--fixture",
                            fixture(r)};
         }},
        {"gone.pol",
         [&](const runFolder& r, const std::string& f) {
             return argList{"geometry", "undercut", "div", mesh(r), "--roi-down", "--blank", f, "--fixture", fixture(r)};
         }},
        {"gone.pol",
         [&](const runFolder& r, const std::string& f) {
             return argList{"geometry", "undercut", "div", mesh(r), "--roi-down", "--blank", blank(r), "--fixture", f};
         }},
        {"gone.stl",
         [](const runFolder&, const std::string& f) { return argList{"geometry", "undercut", "opt", f, "--roi-down"}; }},
        {"gone.txt",
         [&](const runFolder& r, const std::string& f) {
             return argList{"geometry", "undercut", "opt", mesh(r), "--roi", f};
         }},
    });
}

TEST(InputsAndOutputs, GeometryOutputs) {
    const auto clip = [](const std::string& mesh, const std::string& contours, const std::string& option,
                         const std::string& out) {
        return argList{"geometry", "clip", mesh, contours, "--classes", "ir", "--choice", "a", option, out};
    };
    const auto mask = [](const std::string& mesh, const std::string& region, const std::string& option,
                         const std::string& out) {
        return argList{"geometry", "region-mask", mesh, region, "--cell", "0.05", "--height", "0", "--region-filter",
                       "i", "--height-filter", "u-", option, out};
    };
    // The main input is the mesh in some rows and the polygon file in others: an output may name
    // neither.
    expectOutputRows({
        {"--out", ".txt", "geometry/undercut.stl",
         [&](const runFolder& r, const std::string& in, const std::string& out) {
             return clip(in, geometrySample(r, "clip_contour.pol"), "--out", out);
         }},
        {"--stl-out", ".stl", "geometry/clip_contour.pol",
         [&](const runFolder& r, const std::string& in, const std::string& out) {
             return clip(geometrySample(r, "undercut.stl"), in, "--stl-out", out);
         }},
        {"--out", ".txt", "geometry/clip_contour.pol",
         [&](const runFolder& r, const std::string& in, const std::string& out) {
             return mask(geometrySample(r, "undercut.stl"), in, "--out", out);
         }},
        {"--stl-out", ".stl", "geometry/undercut.stl",
         [&](const runFolder& r, const std::string& in, const std::string& out) {
             return mask(in, geometrySample(r, "clip_contour.pol"), "--stl-out", out);
         }},
        {"--out", ".xml", "geometry/pins.xml",
         [](const runFolder&, const std::string& in, const std::string& out) {
             return argList{"geometry", "pins", in, "--out", out};
         }},
        {"--svg", ".svg", "geometry/pins.xml",
         [](const runFolder&, const std::string& in, const std::string& out) {
             return argList{"geometry", "pins", in, "--svg", out};
         }},
    });
    // Results folders: a link to nothing (the undercut run used to compute everything and then
    // fail to make it), a file there, a folder closed to writing.
    expectFolderRows({
        {"--out", [](const runFolder& r, const std::string& dir) {
             return argList{"geometry", "undercut", "opt", geometrySample(r, "undercut.stl"), "--roi-down", "--out", dir};
         }},
        {"--out", [](const runFolder& r, const std::string& dir) {
             return argList{"geometry", "undercut", "div", geometrySample(r, "undercut.stl"), "--roi-down", "--blank",
                            geometrySample(r, "undercut_blank.pol"), "--fixture",
                            geometrySample(r, "undercut_fixture.pol"), "--out", dir};
         }},
        {"--out", [](const runFolder& r, const std::string& dir) {
             return argList{"geometry", "features", "both", geometrySample(r, "abutment_bore.stl"), "--out", dir};
         }},
        {"--dumps", [](const runFolder& r, const std::string& dir) {
             return argList{"geometry", "features", "prep", geometrySample(r, "abutment_bore.stl"), "--dumps", dir};
         }},
    });
}

// A command that writes names of its own into a results folder never writes them over an input of
// the run: "undercut div regular.stl ... --out ." replaced the mesh with the result.
TEST(InputsAndOutputs, ResultsFoldersNeverTakeAnInputsName) {
    const struct {
        std::string file;  // the input in the results folder, by the name the command writes
        std::function<argList(const runFolder& r)> args;
    } rows[] = {
        {"regular.stl", [](const runFolder& r) {
             return argList{"geometry", "undercut", "div", r.copy("geometry/undercut.stl", "regular.stl"), "--roi-down",
                            "--blank", geometrySample(r, "undercut_blank.pol"), "--fixture",
                            geometrySample(r, "undercut_fixture.pol"), "--out", r.tmp.path};
         }},
        {"covered.txt", [](const runFolder& r) {
             return argList{"geometry", "undercut", "opt", geometrySample(r, "undercut.stl"), "--roi",
                            r.copy("geometry/undercut_roi.txt", "covered.txt"), "--out", r.tmp.path};
         }},
        {"prepline_1.pol", [](const runFolder& r) {
             return argList{"geometry", "features", "prep", r.copy("geometry/abutment_bore.stl", "prepline_1.pol"),
                            "--out", r.tmp.path};
         }},
    };
    for (const auto& row : rows) {
        runFolder run;
        expectRefusedFirst(run, row.args(run), false, 64,
                           "calvora: --out: " + run.at(row.file) + ": also an input of this run");
    }
}

// An input is the file the system finds, whatever name reaches it: a link, a second hard link,
// ".." through a link, a link in a results folder. Under another name than the input's own it
// was written over with exit 0 ("mesh convert link.stl real.stl", the undercut mesh linked from
// another folder, the scene as the journal).
TEST(InputsAndOutputs, AnInputByAnyNameIsNeverWrittenOver) {
    const auto link = [](const runFolder& r, const std::string& target, const std::string& name) {
        fs::create_directories(fs::path(r.at(name)).parent_path());
        fs::create_symlink(target, r.at(name));
        return r.at(name);
    };
    const auto hardLink = [](const runFolder& r, const std::string& file, const std::string& name) {
        fs::create_directories(fs::path(r.at(name)).parent_path());
        fs::create_hard_link(r.at(file), r.at(name));
        return r.at(name);
    };
    const auto undercut = [](const runFolder& r, const std::string& mesh, const std::string& out) {
        return argList{"geometry", "undercut", "div", mesh, "--roi-down", "--blank", geometrySample(r, "undercut_blank.pol"),
                       "--fixture", geometrySample(r, "undercut_fixture.pol"), "--out", out};
    };
    const struct {
        const char* what;
        std::string input;  // in the run folder: it keeps its bytes
        std::function<argList(const runFolder& r)> args;
        std::string said;   // OPTION: NAME (in the run folder)
        std::string journal = {};
        bool asUser = false;  // where the folder's modes matter
    } rows[] = {
        {"the input through a link", "real.stl",
         [&](const runFolder& r) {
             r.copy("meshes/tetra.stl", "real.stl");
             return argList{"mesh", "convert", link(r, "real.stl", "link.stl"), r.at("real.stl"), "--weld", "0.5"};
         },
         "OUT: real.stl"},
        {"the output through a link", "real.stl",
         [&](const runFolder& r) {
             return argList{"mesh", "convert", r.copy("meshes/tetra.stl", "real.stl"), link(r, "real.stl", "link.stl")};
         },
         "OUT: link.stl"},
        {"a second hard link", "real.stl",
         [&](const runFolder& r) {
             r.copy("meshes/tetra.stl", "real.stl");
             return argList{"mesh", "convert", hardLink(r, "real.stl", "hard.stl"), r.at("real.stl")};
         },
         "OUT: real.stl"},
        {"'..' through a link", "other/y.stl",
         [&](const runFolder& r) {
             fs::create_directories(r.at("other/sub"));
             r.copy("meshes/tetra.stl", "other/y.stl");
             link(r, r.at("other/sub"), "sl");
             return argList{"mesh", "convert", r.at("sl/../y.stl"), r.at("other/y.stl")};
         },
         "OUT: other/y.stl"},
        {"a results folder's name linked from another folder", "out/regular.stl",
         [&](const runFolder& r) {
             fs::create_directories(r.at("out"));
             r.copy("geometry/undercut.stl", "out/regular.stl");
             return undercut(r, link(r, "../out/regular.stl", "in/mesh.stl"), r.at("out"));
         },
         "--out: out/regular.stl"},
        {"a link in a results folder", "in/mesh.stl",
         [&](const runFolder& r) {
             fs::create_directories(r.at("in"));
             r.copy("geometry/undercut.stl", "in/mesh.stl");
             link(r, r.at("in/mesh.stl"), "out/singular.stl");
             return undercut(r, r.at("in/mesh.stl"), r.at("out"));
         },
         "--out: out/singular.stl"},
        {"a hard link in a results folder that cannot be listed", "mesh.stl",
         [&](const runFolder& r) {
             r.copy("geometry/undercut.stl", "mesh.stl");
             hardLink(r, "mesh.stl", "out/regular.stl");
             ::chmod(r.at("out").c_str(), 0333);
             return undercut(r, r.at("mesh.stl"), r.at("out"));
         },
         "--out: out/regular.stl", "", true},
        {"a hard link by a numbered name", "mesh.stl",
         [&](const runFolder& r) {
             r.copy("geometry/abutment_bore.stl", "mesh.stl");
             hardLink(r, "mesh.stl", "out/prepline_2.pol");
             return argList{"geometry", "features", "prep", r.at("mesh.stl"), "--out", r.at("out")};
         },
         "--out: out/prepline_2.pol"},
        {"a link deep in a folder the library fills", "mesh.stl",
         [&](const runFolder& r) {
             r.copy("geometry/abutment_bore.stl", "mesh.stl");
             link(r, r.at("mesh.stl"), "dumps/autoFeatureDetectAPI/a/b/m.stl");
             return argList{"geometry", "features", "prep", r.at("mesh.stl"), "--dumps", r.at("dumps")};
         },
         "--dumps: dumps/autoFeatureDetectAPI/a/b/m.stl"},
        {"the journal over the scene through a link", "g.xml",
         [&](const runFolder& r) {
             r.copy("nesting/scene.xml", "g.xml");
             return argList{"nest", link(r, "g.xml", "sl.xml")};
         },
         "CALVORA_NEST_JOURNAL: g.xml", "g.xml"},
        {"a picture over a mesh the scene names", "m.stl",
         [&](const runFolder& r) {
             r.copy("meshes/tetra.stl", "m.stl");
             return argList{"nest", sceneNaming(r, "m.stl"), "--svg", link(r, "m.stl", "pic.svg")};
         },
         "--svg: pic.svg"},
        {"a graymap over the mesh", "m.stl",
         [&](const runFolder& r) {
             r.copy("meshes/tetra.stl", "m.stl");
             return argList{"compute", "run-test-program", "--device-types", "cpu", "--mesh", r.at("m.stl"), "--pgm",
                            hardLink(r, "m.stl", "m.pgm")};
         },
         "--pgm: m.pgm"},
        {"a clipped mesh over the contours", "c.pol",
         [&](const runFolder& r) {
             r.copy("geometry/clip_contour.pol", "c.pol");
             return argList{"geometry", "clip", geometrySample(r, "undercut.stl"), r.at("c.pol"), "--classes", "ir",
                            "--choice", "a", "--stl-out", link(r, "c.pol", "c.stl")};
         },
         "--stl-out: c.stl"},
        {"pins over their job", "job.xml",
         [&](const runFolder& r) {
             r.copy("geometry/pins.xml", "job.xml");
             return argList{"geometry", "pins", r.at("job.xml"), "--out", link(r, "job.xml", "placed.xml")};
         },
         "--out: placed.xml"},
        {"a payload over the key file", "key.txt",
         [&](const runFolder& r) {
             r.write("key.txt", "key\n");
             r.copy("db/parts.xml", "parts.xml");
             return argList{"db", "--key-file", r.at("key.txt"), "encrypt", r.at("parts.xml"),
                            hardLink(r, "key.txt", "parts.cvdb")};
         },
         "OUT: parts.cvdb"},
    };
    for (const auto& row : rows) {
        runFolder run;
        const argList args = row.args(run);
        const std::string before = fileBytes(run.at(row.input));
        const size_t cut = row.said.find(": ") + 2;
        const std::string said = "calvora: " + row.said.substr(0, cut) + run.at(row.said.substr(cut));
        {
            scopedEnv journal("CALVORA_NEST_JOURNAL", row.journal.empty() ? nullptr : run.at(row.journal).c_str());
            expectRefusedFirst(run, args, row.asUser, 64, said + ": also an input of this run");
        }
        EXPECT_EQ(fileBytes(run.at(row.input)), before) << row.what;
    }
}

// A library named by its file is an input as any other, whichever command loads it.
TEST(InputsAndOutputs, LibraryInputs) {
    using args = std::vector<std::string>;
    expectInputRows({
        {"nester.so", [](const runFolder& r, const std::string& f) {
             return args{"nest", r.copy("nesting/scene.xml", "scene.xml"), "--plugin", f};
         }},
        {"loader.so", [](const runFolder& r, const std::string& f) {
             return args{"import", r.copy("meshes/tetra.stl", "tetra.stl"), "--loader", f};
         }},
        {"flat.so", [](const runFolder& r, const std::string& f) {
             return args{"geometry", "incircle", r.copy("geometry/contours.pol", "contours.pol"), "--lib", f};
         }},
    });
}

// A failure is one line of text whatever it names: a line break inside a name is written as "\n"
// (printed as it was, the rest of the name read as a line of its own), a byte that is no UTF-8
// as U+FFFD, and a long name loses its middle, never its end or the reason after it.
TEST(InputsAndOutputs, AFailureIsOneLineWhateverItNames) {
    runFolder run;
    fs::create_directory(run.at("a\n\xff.xml"));
    run.write("b\n\xff.pol", "1 x\n");
    std::string deep = run.at("");
    for (int i = 0; i < 5; ++i) deep += std::string(240, 'd') + "/";
    deep += "x.stl";
    const struct {
        argList args;
        int code;
        std::string head, tail;  // of the first line of standard error
    } rows[] = {
        {{"mesh", "info", run.at("a\nb.stl")}, 2, "calvora: File " + run.at("a\\nb.stl") + " not found!", ""},
        {{"nest", run.at("a\n\xff.xml")}, 64, "calvora: SCENE: " + run.at("a\\n\uFFFD.xml") + ": not a regular file", ""},
        {{"geometry", "incircle", run.at("b\n\xff.pol")}, 4, run.at("b\\n\uFFFD.pol") + ":1: ", ""},
        {{"mesh", "info", deep}, 2, "calvora: File " + deep.substr(0, 40), deep.substr(deep.size() - 120) + " not found!"},
    };
    for (const auto& row : rows) {
        const programRun p = runCalvora(row.args);
        const std::string first = firstLine(p.err);
        EXPECT_EQ(p.code, row.code) << shown(row.args) << "\n" << p.err;
        EXPECT_TRUE(first.starts_with(row.head) && first.ends_with(row.tail)) << shown(row.args) << "\n" << first;
        EXPECT_EQ(first.find('\xff'), std::string::npos) << first;
        if (row.code != 64) {
            EXPECT_EQ(p.err, first + "\n") << shown(row.args);
        }
    }
    // The long name keeps its start and end, the line holds no more than a reader takes in.
    const std::string longLine = firstLine(runCalvora({"mesh", "info", deep}).err);
    EXPECT_NE(longLine.find("..."), std::string::npos) << longLine;
    EXPECT_LT(longLine.size(), 400u) << longLine;
}

// The name is the file the system finds under it, for the host's check, the reader and the
// writer alike: a "\" is a character of the name, and ".." goes up from where a link leads.
TEST(InputsAndOutputs, TheNamedFileIsTheFileUsed) {
    runFolder run;
    fs::create_directories(run.at("p"));
    fs::create_directories(run.at("other/sub"));
    fs::create_directory_symlink(run.at("other/sub"), run.at("sl"));
    run.copy("meshes/tetra.stl", "p\\q.stl");
    run.copy("geometry/undercut.stl", "p/q.stl");
    run.copy("meshes/tetra.stl", "other/y.stl");
    run.copy("import/case_11.stl", "other/case_11.stl");
    run.copy("import/case.constructionInfo", "other/case.constructionInfo");
    const struct {
        argList args;
        int code;
        std::string said;  // on standard output (code 0) or standard error
    } rows[] = {
        {{"mesh", "info", "p\\q.stl"}, 0, "file: " + run.at("p\\q.stl") + "\n"},
        {{"mesh", "info", "sl/../y.stl"}, 0, "file: " + run.at("other/y.stl") + "\n"},
        {{"import", "sl/../case_11.stl"}, 0, "modelpath: " + run.at("other") + "\n"},
        {{"mesh", "convert", "other/y.stl", "sl/../y.stl"}, 64, "calvora: OUT: sl/../y.stl: also an input of this run"},
    };
    for (const auto& row : rows) {
        argList args = row.args;
        args.insert(args.begin(), CALVORA_EXE);
        const programRun p = runProgram(args, run.tmp.path);
        EXPECT_EQ(p.code, row.code) << shown(row.args) << "\n" << p.err;
        EXPECT_NE((row.code == 0 ? p.out : p.err).find(row.said), std::string::npos) << shown(row.args) << "\n"
                                                                                     << p.out << p.err;
    }
}

// A name means what the system makes of it, never what folding it as text gives: with no folder
// "missing", "missing/../x.stl" names nothing (the run read or wrote "./x.stl", exit 0), and a
// name the system refuses as too long (1,000 times "a/../" before "z.stl") is refused with its
// reason, before the work (it wrote "./z.stl").
TEST(InputsAndOutputs, NamesAreNeverFoldedAsText) {
    runFolder run;
    fs::create_directory(run.at("a"));
    run.copy("meshes/tetra.stl", "x.stl");
    run.copy("meshes/tetra.stl", "m.stl");
    run.copy("meshes/tetra.stl", "p.cvdb");
    run.write("key.txt", "key\n");
    run.write("scene.xml", "<nestScene><blank><outline>0,0 20,0 20,20 0,20</outline>"
                           "<part id=\"a\" nest=\"1\" mesh=\"missing/../m.stl\"/></blank></nestScene>\n");
    std::string tooLong;
    for (int i = 0; i < 1000; ++i) tooLong += "a/../";
    const struct {
        argList args;  // run in the run folder
        std::string head, tail;  // of the first line of standard error, exit 2
    } rows[] = {
        {{"mesh", "info", "missing/../x.stl"}, "calvora: File missing/../x.stl not found!", ""},
        {{"mesh", "convert", "missing/../x.stl", "out.stl"}, "calvora: File missing/../x.stl not found!", ""},
        {{"db", "--key-file", "missing/../key.txt", "encrypt", "x.stl", "out.cvdb"},
         "calvora: File missing/../key.txt not found!", ""},
        {{"nest", "scene.xml"}, "calvora: File ./missing/../m.stl not found!", ""},
        {{"mesh", "info", "x.stl/"}, "calvora: Error reading file x.stl/: Not a directory", ""},
        {{"mesh", "convert", "x.stl", "missing/../z.stl"},
         "calvora: Error writing file missing/../z.stl: No such file or directory", ""},
        {{"nest", run.at("g.xml"), "--svg", "missing/../z.svg"},
         "calvora: Error writing file missing/../z.svg: No such file or directory", ""},
        {{"mesh", "info", tooLong + "x.stl"}, "calvora: Error reading file a/../", ": File name too long"},
        {{"mesh", "convert", "x.stl", tooLong + "z.stl"}, "calvora: Error writing file a/../", ": File name too long"},
        {{"mesh", "convert", tooLong + "x.stl", "out.stl"}, "calvora: Error reading file a/../", ": File name too long"},
        // Folders: a results folder is made where the system makes it, never as "res" here.
        {{"geometry", "features", "both", "m.stl", "--out", "new/../res"},
         "calvora: cannot write into new/../res: No such file or directory", ""},
        {{"geometry", "features", "both", "m.stl", "--dumps", "new/../res"},
         "calvora: cannot write into new/../res: No such file or directory", ""},
        // A part to be made longer than the system takes: refused before the work, nothing made.
        {{"geometry", "features", "both", "m.stl", "--out", "new/" + std::string(300, 'r')},
         "calvora: cannot write into new/", ": File name too long"},
        {{"geometry", "undercut", "opt", "m.stl", "--roi-down", "--out", "new/" + std::string(300, 'r')},
         "calvora: cannot write into new/", ": File name too long"},
        {{"script", "eval", "return(\"x\")", "--base", "missing/../a"}, "calvora: Directory missing/../a not found!", ""},
        {{"db", "--db", "missing/../a", "backup", "p.cvdb"}, "calvora: Directory missing/../a not found!", ""},
        {{"script", "eval", "return(\"x\")", "--base", tooLong + "a"}, "calvora: Error reading directory a/../",
         ": File name too long"},
        {{"db", "--db", tooLong + "a", "convert", "p.cvdb"}, "calvora: Error reading directory a/../",
         ": File name too long"},
    };
    run.copy("nesting/scene.xml", "g.xml");
    for (const auto& row : rows) {
        const std::set<std::string> before = run.names();
        argList args = row.args;
        args.insert(args.begin(), CALVORA_EXE);
        const programRun p = runProgram(args, run.tmp.path);
        const std::string first = firstLine(p.err);
        const std::string shownArgs = shown(row.args).substr(0, 200);
        EXPECT_EQ(p.code, 2) << shownArgs << "\n" << p.err.substr(0, 400);
        EXPECT_TRUE(first.starts_with(row.head) && first.ends_with(row.tail)) << shownArgs << "\n" << first;
        EXPECT_EQ(p.out, "") << shownArgs;
        EXPECT_EQ(run.names(), before) << shownArgs << ": wrote before it refused";
    }
    // A folder the command reads, named on its command line: wrong usage, with the system's reason.
    for (const char* option : {"--overlay", "--machines"}) {
        const programRun p =
            runProgram({CALVORA_EXE, "nc", "run", "outputTravon.so", run.at("g.xml"), option, tooLong + "a"}, run.tmp.path);
        EXPECT_EQ(p.code, 64) << option << "\n" << p.err.substr(0, 400);
        EXPECT_TRUE(firstLine(p.err).ends_with(": File name too long")) << option << "\n" << firstLine(p.err);
    }
}

// A name that is no UTF-8 names its file in every command, as any other name does: it was refused
// in three wordings, called a good mesh wrong content, or failed as an unexpected error.
TEST(InputsAndOutputs, NamesThatAreNoUtf8WorkInEveryCommand) {
    runFolder run;
    const std::string n = "n\xff";
    run.copy("meshes/tetra.stl", n + ".stl");
    run.copy("import/case_11.stl", "case_" + n + ".stl");
    run.copy("import/case.constructionInfo", "case.constructionInfo");
    run.write(n + ".qxs", "return(\"1\")\n");
    run.write(n + ".pgm", std::string("P5\n1 1\n255\n") + '\0');
    const std::string scene = run.copy("nesting/scene.xml", "scene.xml");
    const argList rows[] = {
        {"mesh", "info", run.at(n + ".stl")},
        {"import", run.at("case_" + n + ".stl")},
        {"script", "run", run.at(n + ".qxs")},
        {"geometry", "mill-direction", run.at(n + ".stl")},
        {"compute", "pgm", run.at(n + ".pgm")},
        {"db", "encrypt", run.copy("db/parts.xml", "parts.xml"), run.at(n + ".cvdb")},
        {"nest", scene, "--out", run.at(n + ".xml")},
    };
    for (const argList& args : rows) {
        const programRun p = runCalvora(args);
        EXPECT_EQ(p.code, 0) << shown(args) << "\n" << p.err;
    }
    for (const char* written : {".cvdb", ".xml"}) EXPECT_TRUE(fs::is_regular_file(run.at(n + written))) << written;
}

// Outputs the system cannot take are refused before the work as every other output is: a name
// longer than a folder entry may be, and a process's own stream, whatever it is connected to (a
// write replaced /dev/stdout itself where standard output went to a file).
TEST(InputsAndOutputs, OutputsTheSystemCannotTakeAreRefusedFirst) {
    const struct {
        std::string out;
        bool asUser;  // where a write over it could reach the system's own entry
        int code;
        std::string said;
    } rows[] = {
        {std::string(300, 'n') + ".xml", false, 2, ": File name too long"},
        {"/dev/fd/1", false, 64, "calvora: --out: /dev/fd/1: not a regular file"},
        {"/dev/stdout", true, 64, "calvora: --out: /dev/stdout: not a regular file"},
    };
    for (const auto& row : rows) {
        runFolder run;
        const std::string out = row.out[0] == '/' ? row.out : run.at(row.out);
        expectRefusedFirst(run, {"nest", run.copy("nesting/scene.xml", "scene.xml"), "--out", out}, row.asUser, row.code,
                           row.said);
    }
}
