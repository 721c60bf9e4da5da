// Bad input through the calvora commands: names that would leave their folder, plug-ins of the
// wrong kind, writes that fail, bad option and file values, inputs that are not regular files.
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>
#include "fileSizeLimit.h"
#include "runProgram.h"
#include "shownByReadme.h"
#include "tempFolder.h"

namespace {

namespace fs = std::filesystem;

programRun calvora(std::vector<std::string> args) {
    args.insert(args.begin(), CALVORA_EXE);
    return runProgram(std::move(args));
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every job of a run file gets the NC name `name`, in place of any it had.
void nameEveryJob(const std::string& runFile, const std::string& name) {
    std::string xml = fileBytes(runFile);
    xml = std::regex_replace(xml, std::regex(R"(<header key="\*MOD_NAME" value="[^"]*"/>)"), "");
    xml = std::regex_replace(xml, std::regex(R"((<job [^>]*>))"), "$1<header key=\"*MOD_NAME\" value=\"" + name + "\"/>");
    std::ofstream(runFile, std::ios::binary) << xml;
}

// Files under `root` whose name holds "ESCAPE" but that lie outside `inside`.
std::vector<std::string> escapedFiles(const std::string& root, const std::string& inside) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        const std::string p = e.path().string();
        if (has(e.path().filename().string(), "ESCAPE") && p.rfind(inside + "/", 0) != 0) out.push_back(p);
    }
    return out;
}

} // namespace

TEST(BadInput, JobNamesStayInTheirFolder) {
    struct row {
        const char* sample;
        const char* plugin;
        const char* name;
    } rows[] = {
        {"travon", "outputTravon.so", R"(../../x\..\..\..\..\ESCAPE_A)"},
        {"imes", "outputImes.so", R"(C:..\..\../../../ESCAPE_I)"},
        {"rendaq", "outputRendaq.so", "../../../../../ESCAPE_R"},
    };
    setenv("CALVORA_FAKE_LUMETRA_PP", "1", 1);
    for (const row& r : rows) {
        tempFolder t;
        const std::string base = t.at("a/b/c/d/e/f/g");
        fs::create_directories(base);
        fs::copy(std::string(CALVORA_SAMPLES "/ncoutput/") + r.sample, base + "/" + r.sample,
                 fs::copy_options::recursive);
        if (std::string(r.sample) == "travon")
            fs::create_symlink(FAKE_NC_MERGER, base + "/travon/pp/TravonNcMerger.exe");
        nameEveryJob(base + "/" + r.sample + "/run.xml", r.name);
        const std::string calc = base + "/calc/2026-02-03_09-05";
        std::vector<std::string> args = {"nc", "run", r.plugin, base + "/" + r.sample + "/run.xml", "--calc", calc};
        if (std::string(r.sample) == "rendaq")
            args.insert(args.end(), {"--overlay", base + "/rendaq/overlay", "--machines", base + "/rendaq/pp/Mdf"});
        const programRun p = calvora(args);
        EXPECT_NE(p.code, -1) << r.name;
        const std::vector<std::string> escaped = escapedFiles(t.path, calc);
        EXPECT_TRUE(escaped.empty()) << r.plugin << " " << r.name << ": " << (escaped.empty() ? std::string() : escaped.front());
        bool named = false;
        for (auto& e : fs::recursive_directory_iterator(calc)) named = named || has(e.path().string(), "ESCAPE");
        EXPECT_TRUE(named) << r.plugin << " " << r.name << "\n" << p.out << p.err;
    }
    unsetenv("CALVORA_FAKE_LUMETRA_PP");
}

TEST(BadInput, MissingFoldersOfAnNcRunAreWrongUsage) {
    tempFolder t;
    t.file("run.xml", "<ncrun><stock name=\"s\"/></ncrun>");
    for (const char* option : {"--overlay", "--machines"}) {
        const programRun p = calvora({"nc", "run", "outputRendaq.so", t.at("run.xml"), "--calc", t.at("calc"), option,
                                      t.at("mistyped")});
        EXPECT_EQ(p.code, 64) << option << "\n" << p.err;
        EXPECT_TRUE(has(p.err, t.at("mistyped"))) << p.err;
        EXPECT_FALSE(fs::exists(t.at("calc"))) << option;
    }
}

// A viewer that cannot be started is wrong usage: the viewer-only mode would pass over it and
// end with 0.
TEST(BadInput, AViewerThatCannotStartIsWrongUsage) {
    tempFolder t;
    t.file("run.xml", "<ncrun><config key=\"ppoutmodetravon\" value=\"startlx_only\"/><stock name=\"s\"/></ncrun>");
    t.file("plain", "not a program");
    for (const std::string& viewer : {t.at("mistyped"), t.at("plain"), t.path}) {
        const programRun p = calvora({"nc", "run", "outputTravon.so", t.at("run.xml"), "--calc", t.at("calc"),
                                      "--viewer", viewer});
        EXPECT_EQ(p.code, 64) << viewer << "\n" << p.err;
        EXPECT_TRUE(has(p.err, viewer + ": not a program that can be started")) << p.err;
        EXPECT_FALSE(fs::exists(t.at("calc"))) << viewer;
    }
    const programRun p =
        calvora({"nc", "run", "outputTravon.so", t.at("run.xml"), "--calc", t.at("calc"), "--viewer", "fakeLumetra"});
    EXPECT_EQ(p.code, 0) << p.err;
}

TEST(BadInput, PluginsOfAnotherKindAreRefused) {
    tempFolder t;
    t.file("run.xml", "<ncrun><stock name=\"s\"/></ncrun>");
    struct row {
        std::vector<std::string> args;
        const char* said;
    } rows[] = {
        {{"nc", "info", "nestingApi.so"}, "nestingApi.so is not an NC output plug-in: its object is a "},
        {{"nc", "run", "nestingApi.so", t.at("run.xml"), "--calc", t.at("calc")},
         "nestingApi.so is not an NC output plug-in: its object is a "},
        {{"nc", "info", "loaderExocad.so"}, "loaderExocad.so does not export createInterface"},
        {{"nest", CALVORA_SAMPLES "/nesting/scene.xml", "--plugin", "outputTravon.so"},
         "outputTravon.so is not a nesting plug-in: its object is a travon::calcOutTravon"},
    };
    for (const row& r : rows) {
        const programRun p = calvora(r.args);
        EXPECT_EQ(p.code, 2) << r.args[1] << " " << r.args[2] << "\n" << p.out << p.err;
        EXPECT_TRUE(has(p.err, r.said)) << p.err;
    }
}

TEST(BadInput, OptionValuesThatAreNoFiniteNumbersAreUsage) {
    const std::string g = CALVORA_SAMPLES "/geometry/";
    struct row {
        std::vector<std::string> args;
        const char* option;
    } rows[] = {
        {{"mesh", "info", CALVORA_SAMPLES "/meshes/tetra.stl", "--weld", "nan"}, "--weld"},
        {{"geometry", "undercut", "opt", g + "undercut.stl", "--roi", g + "undercut_roi.txt", "--set", "div_a_ph2=nan"},
         "div_a_ph2=nan"},
        {{"geometry", "abutment", g + "abutment.pol", "--threshold", "nan"}, "--threshold"},
        {{"geometry", "mill-direction", g + "normals.txt", "--set", "amo_Dxy=inf"}, "amo_Dxy=inf"},
        {{"geometry", "mill-direction", g + "normals.txt", "--set", "nxn_Box=0,0,nan,360"}, "nxn_Box=0,0,nan,360"},
        // An empty word is no number either: it was taken as 0 (part 0 only, answer 0).
        {{"geometry", "pins", g + "pins.xml", "--part", ""}, "--part"},
        {{"nc", "run", "outputTravon.so", CALVORA_SAMPLES "/ncoutput/travon/run.xml", "--answer", ""}, "--answer"},
        {{"geometry", "abutment", g + "abutment.pol", "--step", ""}, "--step"},
        {{"import", CALVORA_SAMPLES "/import/case_11.stl", "--extended-types", ""}, "--extended-types"},
    };
    for (const row& r : rows) {
        const programRun p = calvora(r.args);
        EXPECT_EQ(p.code, 64) << r.option << "\n" << p.err;
        EXPECT_TRUE(has(p.err, r.option)) << p.err;
    }
}

// A host input file with a bad value: exit 4, "FILE:LINE: reason" on standard error.
TEST(BadInput, HostFilesNameFileAndLine) {
    tempFolder t;
    std::string pins = fileBytes(CALVORA_SAMPLES "/geometry/pins.xml");
    const size_t third = pins.find("pinAngle=\"90\"", pins.find("kind=\"1\""));
    pins.replace(third, 13, "pinAngle=\"nan\"");
    t.file("pins.xml", pins);
    t.file("run.xml", "<ncrun>\n  <stock name=\"s\"/>\n\n  <model name=\"m\" stock=\"3\"/>\n</ncrun>\n");
    t.file("broken.xml", "<ncrun>\n<stock name=\"s\">\n</ncrun>\n");
    t.file("roi.txt", "1\n2\nx\n");
    t.file("poly.pol", "<a>\n0 0\n1 nan\n</a>\n");
    t.file("model.xml", "<objects start=\"a\">\n  <object id=\"a\">\n    <field name=\"f\" type=\"int\" value=\"x\"/>\n"
                        "  </object>\n</objects>\n");
    const std::string g = CALVORA_SAMPLES "/geometry/";
    struct row {
        std::vector<std::string> args;
        std::string said;
    } rows[] = {
        {{"geometry", "pins", t.at("pins.xml")}, t.at("pins.xml") + ":12: "},
        {{"nc", "run", "outputTravon.so", t.at("run.xml"), "--calc", t.at("calc")},
         t.at("run.xml") + ":4: <model>: attribute \"stock\": index 3 out of range"},
        {{"nc", "run", "outputTravon.so", t.at("broken.xml"), "--calc", t.at("calc")}, t.at("broken.xml") + ":3: "},
        {{"geometry", "undercut", "opt", g + "undercut.stl", "--roi", t.at("roi.txt")}, t.at("roi.txt") + ":3: "},
        {{"geometry", "incircle", t.at("poly.pol")}, t.at("poly.pol") + ":3: "},
        {{"script", "eval", "1", "--objects", t.at("model.xml")}, t.at("model.xml") + ":3: "},
    };
    for (const row& r : rows) {
        const programRun p = calvora(r.args);
        EXPECT_EQ(p.code, 4) << r.said << "\n" << p.out << p.err;
        EXPECT_EQ(p.err.rfind(r.said, 0), 0u) << p.err;
    }
    EXPECT_TRUE(has(calvora({"geometry", "pins", t.at("pins.xml")}).err, "\"pinAngle\" is not a finite number"));
}

// A mesh that a geometry tool cannot read: exit 4 and the reader's message, on one line and the
// same from every tool that reads a mesh.
TEST(BadInput, UnreadableMeshesGiveTheReadersMessage) {
    tempFolder t;
    t.file("broken.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 zz 0\n");
    t.file("square.pol", "<a>\n0 0\n1 0\n1 1\n0 1\n</a>\n");
    const std::string mesh = t.at("broken.stl");
    const std::string said = "Error reading file " + mesh + ": line 5: expected a number, found \"zz\"\n";
    const std::vector<std::string> runs[] = {
        {"geometry", "undercut", "div", mesh, "--roi-down", "--blank", t.at("square.pol"), "--fixture", t.at("square.pol")},
        {"geometry", "clip", mesh, t.at("square.pol"), "--classes", "i", "--choice", "a"},
        {"geometry", "region-mask", mesh, t.at("square.pol"), "--cell", "1", "--height", "0", "--region-filter", "i-",
         "--height-filter", "--"},
        {"geometry", "mill-direction", mesh},
        {"geometry", "features", "both", mesh},
    };
    for (const std::vector<std::string>& args : runs) {
        const programRun p = calvora(args);
        EXPECT_EQ(p.code, 4) << args[1] << "\n" << p.err;
        EXPECT_EQ(p.err, said) << args[1];
    }

    // What the host itself refuses in a mesh it read is a bad file like its others: FILE:0.
    ASSERT_EQ(calvora({"mesh", "convert", CALVORA_SAMPLES "/meshes/tetra.stl", t.at("tetra.3DF")}).code, 0);
    std::string twice = t.read("tetra.3DF");
    twice.replace(twice.size() - 4, 4, twice.substr(twice.size() - 8, 4));  // the last triangle: c := b
    t.file("twice.3DF", twice);
    const programRun p =
        calvora({"geometry", "clip", t.at("twice.3DF"), t.at("square.pol"), "--classes", "i", "--choice", "a", "--out",
                 t.at("kept.txt")});
    EXPECT_EQ(p.code, 4) << p.err;
    EXPECT_EQ(p.err, t.at("twice.3DF") + ":0: 1 collapsed triangles (two corners on one point) cannot be placed, so "
                                         "triangle indices would not be the file's\n");
}

// Numbers of a run file that are not finite are a bad file, not values for the plug-in.
TEST(BadInput, RunFileNumbersAreFinite) {
    tempFolder t;
    struct row {
        const char* name;
        const char* text;
        const char* said;  // after "FILE:"
    } rows[] = {
        {"move.xml", "<ncrun>\n<stock name=\"s\"/>\n<job stock=\"0\">\n<move g=\"1\" x=\"nan\" y=\"0\" z=\"0\"/>\n</job>\n</ncrun>\n",
         "4: <move>: attribute \"x\" is not a finite number"},
        {"tool.xml", "<ncrun>\n<stock name=\"s\">\n<tool pos=\"1\" id=\"2\" radius=\"inf\"/>\n</stock>\n</ncrun>\n",
         "3: <tool>: attribute \"radius\" is not a finite number"},
        {"property.xml", "<ncrun>\n<stock name=\"s\">\n<property name=\"p\" type=\"double\" value=\"-inf\"/>\n</stock>\n</ncrun>\n",
         "3: <property>: value \"-inf\" is not a finite number"},
    };
    for (const row& r : rows) {
        t.file(r.name, r.text);
        const std::string file = t.at(r.name);
        const programRun p = calvora({"nc", "run", "outputTravon.so", file, "--calc", t.at("calc")});
        EXPECT_EQ(p.code, 4) << r.name << "\n" << p.out << p.err;
        EXPECT_EQ(p.err, file + ":" + r.said + "\n") << r.name;
    }
}

// A named pipe without a writer would make a reader wait for ever: every command refuses an
// input that is not a regular file before it opens it.
TEST(BadInput, InputsThatAreNoRegularFilesAreRefused) {
    tempFolder t;
    const std::string fifo = t.at("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::vector<std::string>> runs = {
        {"mesh", "info", fifo},
        {"geometry", "incircle", fifo},
        {"nest", fifo},
        {"db", "decrypt", fifo, t.at("out.bin")},
        {"compute", "pgm", fifo},
        {"db", "--key-file", fifo, "check"},
        {"db", "--key-bases", fifo, "check"},
        {"script", "run", fifo},
        {"script", "run", t.path},
        {"script", "run", "/dev/null"},
        {"script", "eval", "1", "--objects", t.path},
    };
    for (const auto& args : runs) {
        const programRun p = calvora(args);
        EXPECT_EQ(p.code, 64) << args[0] << " " << args[1] << "\n" << p.err;
        EXPECT_TRUE(has(p.err, "not a regular file")) << p.err;
    }
}

namespace {

// Each writing command with OUT standing for its output file.
struct writingRun {
    std::vector<std::string> args;
    std::string name;  // the output's file name
};

std::vector<writingRun> writingRuns(const std::string& dbFolder) {
    const std::string s = CALVORA_SAMPLES;
    return {
        {{"mesh", "convert", s + "/meshes/tetra.stl", "OUT"}, "out.stl"},
        {{"mesh", "convert", s + "/meshes/tetra.stl", "OUT"}, "out.3df"},
        {{"geometry", "clip", s + "/geometry/undercut.stl", s + "/geometry/clip_contour.pol", "--classes", "ir",
          "--choice", "a", "--out", "OUT"}, "kept.txt"},
        {{"geometry", "pins", s + "/geometry/pins.xml", "--svg", "OUT"}, "pins.svg"},
        {{"geometry", "pins", s + "/geometry/pins.xml", "--out", "OUT"}, "pins.xml"},
        {{"nest", s + "/nesting/scene.xml", "--svg", "OUT"}, "scene.svg"},
        {{"nest", s + "/nesting/scene.xml", "--out", "OUT"}, "placed.xml"},
        {{"db", "--db", dbFolder, "encrypt", s + "/db/parts.xml", "OUT"}, "parts.cvdb"},
    };
}

std::vector<std::string> withOutput(std::vector<std::string> args, const std::string& out) {
    for (std::string& a : args)
        if (a == "OUT") a = out;
    return args;
}

} // namespace

// A write that fails says why, as the system gives it, beside the file it names.
TEST(BadInput, FailedWritesSayWhy) {
    tempFolder t;
    t.write("plain", "x");
    for (const writingRun& w : writingRuns(t.path)) {
        for (const auto& [folder, reason] : {std::pair<std::string, std::string>{"missing", "No such file or directory"},
                                             std::pair<std::string, std::string>{"plain", "Not a directory"}}) {
            const std::string out = t.at(folder + "/" + w.name);
            const programRun p = calvora(withOutput(w.args, out));
            EXPECT_EQ(p.code, 2) << w.args[0] << " " << out << "\n" << p.err;
            EXPECT_TRUE(has(p.err, out) && has(p.err, reason)) << w.args[0] << " " << out << "\n" << p.err;
        }
    }
}

// Past a file-size limit (ulimit -f) a write fails as any other: exit 2 naming the file and the
// reason, where the signal ended the process without a word and left its temporary file.
TEST(BadInput, AFileSizeLimitIsAFailedWrite) {
    const std::string s = CALVORA_SAMPLES;
    const std::vector<writingRun> runs = {
        {{"mesh", "convert", s + "/geometry/undercut.stl", "OUT"}, "big.stl"},
        {{"db", "--db", "DB", "encrypt", s + "/db/parts.xml", "OUT"}, "parts.cvdb"},
    };
    for (const writingRun& w : runs) {
        tempFolder t;
        const std::string out = t.at(w.name);
        std::vector<std::string> args = withOutput(w.args, out);
        for (std::string& a : args)
            if (a == "DB") a = t.path;
        args.insert(args.begin(), CALVORA_EXE);
        const programRun p = runUnderFileSizeLimit(1024, args);
        EXPECT_EQ(p.code, 2) << w.name << "\n" << p.err;
        EXPECT_TRUE(has(p.err, out) && has(p.err, "File too large")) << p.err;
        EXPECT_TRUE(fs::is_empty(t.path)) << w.name << ": a temporary file stayed behind";
    }
}

// A write that fails is reported, exit 2 naming the file, and never leaves a cut-short file.
TEST(BadInput, FailedWritesAreNoSuccess) {
    tempFolder t;
    const programRun p =
        calvora({"compute", "run-test-program", "--device-types", "cpu", "--size", "16", "--pgm", t.at("missing/depth.pgm")});
    if (p.code == 1) GTEST_SKIP() << "no OpenCL device on this machine";
    EXPECT_EQ(p.code, 2) << p.out << p.err;
    EXPECT_TRUE(has(p.err, t.at("missing/depth.pgm"))) << p.err;
    EXPECT_TRUE(has(p.err, "No such file or directory")) << p.err;

    // A full disk is the helper's own test (qxUtils ReplaceFile): a file size limit here would
    // also stop the OpenCL compiler's files.
}

// Only the exit-2 lines shortened a long name: a bad polygon file in a long folder gave a line
// of 372 characters (4), a folder given as a mesh one of 357 (64), and the lines the commands
// wrote themselves named the whole name. Every kind of failure line names it in the short form.
TEST(BadInput, EveryFailureLineShortensALongName) {
    tempFolder t;
    const std::string s = CALVORA_SAMPLES;
    std::string deep = t.path;
    for (const std::string& part : {"n\nl\xff" + std::string(120, 'd'), std::string(200, 'e'), std::string(220, 'f')})
        deep += "/" + part;
    fs::create_directories(deep);
    const auto in = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(deep + "/" + name, std::ios::binary) << bytes;
        return deep + "/" + name;
    };
    const std::string badPol = in("bad.pol", "1 x\n"), plainXml = in("plain.xml", "<a/>"), empty = in("empty", "");
    const std::string badPgm = in("bad.pgm", "P2\n"), notElf = in("lib.so", "no library"), text = in("case.txt", "x");
    const std::string badJob = in("job.xml", "<pinjob>\n<part/>\n</pinjob>\n");
    const std::string folder = deep + "/sub.stl";
    fs::create_directory(folder);
    const struct {
        std::vector<std::string> args;
        int code;
        std::string name, head, tail;  // the first line: head, the name shown, tail
    } rows[] = {
        {{"geometry", "incircle", badPol}, 4, badPol, "", ":1: "},
        {{"geometry", "pins", badJob}, 4, badJob, "", ":2: "},
        {{"mesh", "info", folder}, 64, folder, "calvora: FILE: ", ": not a regular file"},
        {{"mesh", "convert", s + "/meshes/tetra.stl", folder}, 64, folder, "calvora: OUT: ", ": a folder, not a file"},
        {{"geometry", "undercut", "opt", s + "/geometry/undercut.stl", "--roi-down", "--out", badPol}, 64, badPol,
         "calvora: --out: not a folder: ", ": Not a directory"},
        {{"mesh", "info", s + "/meshes/tetra.stl", folder}, 64, folder, "calvora: unexpected operand '", "'"},
        {{"mesh", "info", badPol}, 2, badPol, "calvora: Error reading file ", ""},
        {{"db", "format", plainXml}, 2, plainXml, "calvora: ", ": not a protected file: no compound document"},
        {{"db", "encrypt", empty, t.at("out.cvdb")}, 2, empty, "calvora: ", ": the input is empty, nothing written"},
        {{"compute", "pgm", badPgm}, 2, badPgm, "calvora: ", ": not a readable binary graymap"},
        {{"nest", s + "/nesting/scene.xml", "--plugin", notElf}, 2, notElf, "calvora: cannot load ", ": "},
        {{"import", text, "--loader", notElf}, 2, notElf, "calvora: cannot load ", ": "},
        {{"nc", "run", "outputTravon.so", plainXml, "--overlay", deep + "/none"}, 64, deep + "/none",
         "calvora: --overlay: Directory does not exist: ", ""},
        {{"nc", "run", "outputTravon.so", plainXml, "--machines", plainXml}, 64, plainXml,
         "calvora: --machines: Directory is actually a file: ", ""},
        {{"nc", "run", "outputTravon.so", plainXml, "--viewer", deep + "/none"}, 64, deep + "/none", "calvora: --viewer: ",
         ": not a program that can be started"},
        {{"script", "eval", "return(\"x\")", "--base", deep + "/none/../x"}, 2, deep + "/none/../x", "calvora: Directory ",
         " not found!"},
    };
    for (const auto& r : rows) {
        const programRun p = calvora(r.args);
        const std::string first = p.err.substr(0, p.err.find('\n'));
        const std::string shown = shownAsReadmeSays(r.name);
        EXPECT_EQ(p.code, r.code) << r.args[0] << " " << r.args[1] << "\n" << p.err;
        EXPECT_TRUE(first.starts_with(r.head + shown)) << r.args[0] << " " << r.args[1] << "\n" << first;
        EXPECT_NE(first.find(r.tail, r.head.size() + shown.size()), std::string::npos) << first;
        // The whole name stands nowhere in the line, not even in a reason that repeats it.
        EXPECT_EQ(first.find(std::string(200, 'e')), std::string::npos) << first;
    }
}
