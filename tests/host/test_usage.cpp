// Wrong usage named for what it is: a word no command level knows, and option values that mean
// nothing to the library they are meant for, refused before any work.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <filesystem>
#include <string>
#include <vector>
#include "runProgram.h"
#include "tempFolder.h"
#include "unprivileged.h"

namespace {

struct usageRow {
    std::vector<std::string> args;
    int code;
    std::string said;  // the first line on standard error, or a part of standard error
    std::string usage;  // the usage shown after it ("" for none)
};

void expectRows(const std::vector<usageRow>& rows, bool wholeLine) {
    for (const usageRow& r : rows) {
        std::vector<std::string> argv = r.args;
        argv.insert(argv.begin(), CALVORA_EXE);
        const programRun p = runProgram(argv);
        std::string shown;
        for (const std::string& a : r.args) shown += " " + a;
        EXPECT_EQ(p.code, r.code) << shown << "\n" << p.err;
        if (wholeLine) EXPECT_EQ(p.err.substr(0, p.err.find('\n')), r.said) << shown;
        else EXPECT_NE(p.err.find(r.said), std::string::npos) << shown << "\n" << p.err;
        EXPECT_NE(p.err.find(r.usage), std::string::npos) << shown << "\n" << p.err;
    }
}

const std::string kSamples = CALVORA_SAMPLES;

} // namespace

// The subcommand requirement was checked first: every one of these said "A subcommand is
// required", without the word at fault.
TEST(Usage, UnknownWordsAreNamedAtEveryLevel) {
    const std::string top = "Usage: calvora [OPTIONS] SUBCOMMAND";
    expectRows({
        {{"scrpt", "run", "x"}, 64, "calvora: unknown command 'scrpt'; did you mean 'script'?", top},
        {{"frobnicate"}, 64, "calvora: unknown command 'frobnicate'", top},
        {{"--verison"}, 64, "calvora: unknown option '--verison'; did you mean '--version'?", top},
        {{"-v"}, 64, "calvora: unknown option '-v'; did you mean '-V'?", top},
        {{"--bogus", "script", "eval", "1"}, 64, "calvora: unknown option '--bogus'", top},
        {{"scrpt", "--help"}, 64, "calvora: unknown command 'scrpt'; did you mean 'script'?", top},
        {{"help", "scrpt"}, 64, "calvora: unknown command 'scrpt'; did you mean 'script'?", top},
        {{"mesh", "--version"}, 64, "calvora: unknown option '--version'", "Usage: calvora mesh [OPTIONS] SUBCOMMAND"},
        {{"geometry", "incirle", "F"}, 64, "calvora: unknown command 'incirle'; did you mean 'incircle'?",
         "Usage: calvora geometry [OPTIONS] SUBCOMMAND"},
        {{"geometry", "undercut", "opx"}, 64, "calvora: unknown command 'opx'; did you mean 'opt'?",
         "Usage: calvora geometry undercut [OPTIONS] SUBCOMMAND"},
        {{"script", "rn", "F"}, 64, "calvora: unknown command 'rn'; did you mean 'run'?",
         "Usage: calvora script [OPTIONS] SUBCOMMAND"},
        {{"db", "chek"}, 64, "calvora: unknown command 'chek'; did you mean 'check'?", "Usage: calvora db [OPTIONS]"},
        {{"nc", "rnu"}, 64, "calvora: unknown command 'rnu'; did you mean 'run'?", "Usage: calvora nc [OPTIONS]"},
        {{"compute", "devics"}, 64, "calvora: unknown command 'devics'; did you mean 'devices'?",
         "Usage: calvora compute [OPTIONS]"},
        {{"script", "eval", "1", "--parm", "a=1"}, 64, "calvora: unknown option '--parm'; did you mean '--param'?",
         "Usage: calvora script eval [OPTIONS] TEXT"},
        // Behind a stray operand the mistyped option went unnamed, the words listed backwards.
        {{"mesh", "info", kSamples + "/meshes/tetra.stl", "extra", "--wled", "1"}, 64,
         "calvora: unknown option '--wled'; did you mean '--weld'?", "Usage: calvora mesh info [OPTIONS] FILE"},
        // A level's option after its command is the level's: it is matched there.
        {{"db", "parttypes", "--confg-db", "x"}, 64, "calvora: unknown option '--confg-db'; did you mean '--config-db'?",
         "Usage: calvora db [OPTIONS] SUBCOMMAND"},
    }, true);
}

// An option after a mistyped command was named instead, matched against the level above:
// "mesh inf FILE --weld 0.1" said "unknown option '--weld'; did you mean '--help'?".
TEST(Usage, AMistypedCommandIsNamedBeforeTheOptionsAfterIt) {
    const std::string g = kSamples + "/geometry/";
    expectRows({
        {{"mesh", "inf", kSamples + "/meshes/tetra.stl", "--weld", "0.1"}, 64,
         "calvora: unknown command 'inf'; did you mean 'info'?", "Usage: calvora mesh [OPTIONS] SUBCOMMAND"},
        {{"compute", "device", "--device-types", "cpu"}, 64, "calvora: unknown command 'device'; did you mean 'devices'?",
         "Usage: calvora compute [OPTIONS] SUBCOMMAND"},
        {{"nc", "rn", "outputTravon.so", kSamples + "/ncoutput/travon/run.xml", "--calc", "calc"}, 64,
         "calvora: unknown command 'rn'; did you mean 'run'?", "Usage: calvora nc [OPTIONS] SUBCOMMAND"},
        {{"script", "evl", "1", "--answer", "yes"}, 64, "calvora: unknown command 'evl'; did you mean 'eval'?",
         "Usage: calvora script [OPTIONS] SUBCOMMAND"},
        {{"geometry", "pin", g + "pins.xml", "--svg", "pins.svg"}, 64,
         "calvora: unknown command 'pin'; did you mean 'pins'?", "Usage: calvora geometry [OPTIONS] SUBCOMMAND"},
        {{"geometry", "undercut", "dvi", g + "undercut.stl", "--roi-down"}, 64,
         "calvora: unknown command 'dvi'; did you mean 'div'?", "Usage: calvora geometry undercut [OPTIONS] SUBCOMMAND"},
    }, true);
}

// An option before its command was taken for an unknown option of the level it stood at, and
// its value for a command: "calvora --weld 1 mesh info FILE" said "unknown command '1'".
TEST(Usage, AnOptionBeforeItsCommandIsNamedWithItsCommand) {
    const std::string tetra = kSamples + "/meshes/tetra.stl", g = kSamples + "/geometry/";
    expectRows({
        {{"--weld", "1", "mesh", "info", tetra}, 64, "calvora: --weld belongs to 'mesh info' and goes after it",
         "Usage: calvora mesh info [OPTIONS] FILE"},
        {{"mesh", "--weld", "1", "info", tetra}, 64, "calvora: --weld belongs to 'mesh info' and goes after it",
         "Usage: calvora mesh info [OPTIONS] FILE"},
        {{"mesh", "--weld=1", "info", tetra}, 64, "calvora: --weld belongs to 'mesh info' and goes after it",
         "Usage: calvora mesh info [OPTIONS] FILE"},
        {{"geometry", "--part", "1", "pins", g + "pins.xml"}, 64,
         "calvora: --part belongs to 'geometry pins' and goes after it", "Usage: calvora geometry pins [OPTIONS] JOB"},
        {{"--quiet", "nest", kSamples + "/nesting/scene.xml"}, 64, "calvora: --quiet belongs to 'nest' and goes after it",
         "Usage: calvora nest [OPTIONS] SCENE"},
        {{"geometry", "undercut", "--blank", g + "contour.pol", "div", g + "undercut.stl", "--roi-down"}, 64,
         "calvora: --blank belongs to 'geometry undercut div' and goes after it",
         "Usage: calvora geometry undercut div [OPTIONS]"},
        {{"db", "--all", "parttypes"}, 64, "calvora: --all belongs to 'db parttypes' and goes after it",
         "Usage: calvora db parttypes [OPTIONS]"},
        {{"compute", "--size", "8", "run-test-program"}, 64,
         "calvora: --size belongs to 'compute run-test-program' and goes after it",
         "Usage: calvora compute run-test-program [OPTIONS]"},
        {{"--answer", "yes", "script", "eval", "1"}, 64, "calvora: --answer belongs to 'script eval' and goes after it",
         "Usage: calvora script eval [OPTIONS] TEXT"},
        // A level's own option after its command stays the level's; one no command knows stays unknown.
        {{"--bogus", "mesh", "info", tetra}, 64, "calvora: unknown option '--bogus'", "Usage: calvora [OPTIONS]"},
    }, true);
}

// A word starting with "-" before a command is an option, whatever follows it: a mistyped one, or
// one whose command was not given yet, had its value taken for a command ("calvora --wled 0.1
// mesh info x.stl" said "unknown command '0.1'", "calvora --set a=b geometry undercut" said
// "unknown command 'a=b'; did you mean 'db'?").
TEST(Usage, AWordStartingWithADashBeforeTheCommandIsAnOption) {
    const std::string tetra = kSamples + "/meshes/tetra.stl", scene = kSamples + "/nesting/scene.xml";
    const std::string top = "Usage: calvora [OPTIONS] SUBCOMMAND", mesh = "Usage: calvora mesh [OPTIONS] SUBCOMMAND";
    const std::string info = "Usage: calvora mesh info [OPTIONS] FILE";
    const std::string undercut = "Usage: calvora geometry undercut [OPTIONS] SUBCOMMAND";
    const std::string weld = "calvora: --weld belongs to 'mesh info' and goes after it";
    const std::string weldBelow = "calvora: --weld belongs to 'mesh info' or 'mesh convert' and goes after it";
    const std::string wled = "calvora: unknown option '--wled'; did you mean '--weld'?";
    const std::string set = "calvora: --set belongs to 'geometry undercut div' or 'geometry undercut opt' and goes after it";
    expectRows({
        // The lines.
        {{"--wled", "0.1", "mesh", "info", "x.stl"}, 64, wled, top},
        {{"--weld", "0.1", "mesh"}, 64, weldBelow, mesh},
        {{"-w", "0.1", "mesh", "info", "x.stl"}, 64, "calvora: unknown option '-w'", top},
        {{"--set", "a=b", "geometry", "undercut"}, 64, set, undercut},
        // An unknown option before a known command, at each level.
        {{"--wled", "0.1", "mesh", "info", tetra}, 64, wled, top},
        {{"mesh", "--wled", "0.1", "info", tetra}, 64, wled, mesh},
        {{"--bogus", "1", "nest", scene}, 64, "calvora: unknown option '--bogus'", top},
        {{"--qiuet", "nest", scene}, 64, "calvora: unknown option '--qiuet'; did you mean '--quiet'?", top},
        {{"db", "--bogus", "x", "parttypes"}, 64, "calvora: unknown option '--bogus'", "Usage: calvora db [OPTIONS] SUBCOMMAND"},
        // A known option before a mistyped or missing command.
        {{"mesh", "--weld", "0.1", "inf", tetra}, 64, weldBelow, mesh},
        {{"--weld", "0.1", "mesh", "inf", tetra}, 64, weldBelow, mesh},
        {{"--weld", "0.1", "mesh", "info", tetra}, 64, weld, info},
        {{"geometry", "undercut", "--set", "a=b", "dvi"}, 64, set, undercut},
        // With "=value".
        {{"--wled=0.1", "mesh", "info", tetra}, 64, wled, top},
        {{"--set=a=b", "geometry", "undercut"}, 64, set, undercut},
        {{"mesh", "--weld=0.1", "inf"}, 64, weldBelow, mesh},
        {{"--weld=0.1", "mesh", "convert", tetra, "out.stl"}, 64,
         "calvora: --weld belongs to 'mesh convert' and goes after it", "Usage: calvora mesh convert [OPTIONS] IN OUT"},
        // Last on the line, no command after it.
        {{"mesh", "--weld"}, 64, weldBelow, mesh},
        {{"mesh", "--weld", "1"}, 64, weldBelow, mesh},
        {{"mesh", "--wled", "1"}, 64, wled, mesh},
        // With no command given it is not known whose it is; "--help" is no close match of it.
        {{"--weld"}, 64, "calvora: unknown option '--weld'", top},
        {{"--weld", "1"}, 64, "calvora: unknown option '--weld'", top},
        {{"-w"}, 64, "calvora: unknown option '-w'", top},
        // Words after a mistyped command are its own: the command is named.
        {{"mesh", "inf", "--weld", "0.1"}, 64, "calvora: unknown command 'inf'; did you mean 'info'?", mesh},
        {{"msh", "--weld", "0.1"}, 64, "calvora: unknown command 'msh'; did you mean 'mesh'?", top},
        {{"mesh", "--", "--weld"}, 64, "calvora: calvora mesh takes no operands: '--weld'", mesh},
    }, true);
}

// A whole-number option took what the option parser makes of a word: "0x1" and " 1" as 1, a
// number past its type in the parser's words ("Could not convert: --part = 2147483648"), while
// "1 " was refused. Decimal digits only, after a '-', and a value outside the range is answered
// with the range.
TEST(Usage, WholeNumbersAreDecimalDigitsWithinTheirRange) {
    const std::string g = kSamples + "/geometry/";
    const struct {
        std::vector<std::string> before;  // the command up to the option's value
        std::string after, range;         // the words after the value; the range as said
    } options[] = {
        {{"geometry", "pins", g + "pins.xml", "--part"}, "", "the job has 3 parts (0 to 2, or -1: all)"},
        {{"compute", "run-test-program", "--device-types", "cpu", "--size"}, "", "1 to 16384"},
        {{"nc", "run", "outputTravon.so", kSamples + "/ncoutput/travon/run.xml", "--answer"}, "", "0 to 2"},
        {{"import", kSamples + "/import/case_11.stl", "--extended-types"}, "", "15 to 23"},
        {{"geometry", "mill-direction", g + "normals.txt", "--set", "amo_Max="}, "", "0 to 2147483647"},
        {{"geometry", "undercut", "opt", g + "undercut.stl", "--roi-down", "--set", "opt_n_thr="}, "", "0 to 4294967295"},
        {{"geometry", "undercut", "opt", g + "undercut.stl", "--roi-down", "--set", "opt_i_sed="}, "",
         "-2147483648 to 2147483647"},
        {{"geometry", "undercut", "opt", g + "undercut.stl", "--roi-down", "--set", "div_b_prc="}, "", "0 to 255"},
    };
    const std::vector<std::string> noNumber = {"0x1", " 1", "1 ", "+1", "1e3", "1.0", "", "-", "1_000"};
    const std::vector<std::string> outside = {"99999999999999999999", "-99999999999999999999", "4294967296"};
    for (const auto& o : options) {
        const bool joined = o.before.back().ends_with('=');
        const std::string name = joined ? "--set " + o.before.back() : o.before.back();
        const auto run = [&](const std::string& value) {
            std::vector<std::string> argv = o.before;
            if (joined) argv.back() += value;
            else argv.push_back(value);
            argv.insert(argv.begin(), CALVORA_EXE);
            return runProgram(argv);
        };
        const auto said = [&](const programRun& p) { return p.err.substr(0, p.err.find('\n')); };
        for (const std::string& v : noNumber) {
            const programRun p = run(v);
            EXPECT_EQ(p.code, 64) << name << " '" << v << "'\n" << p.err;
            EXPECT_EQ(said(p), "calvora: " + name + (joined ? v : "") + ": expected a whole number, not \"" + v + "\"");
        }
        for (const std::string& v : outside) {
            const programRun p = run(v);
            EXPECT_EQ(p.code, 64) << name << " '" << v << "'\n" << p.err;
            // Past every 64-bit number, --part cannot be set against the job.
            const bool past = v.size() >= 20u + (v[0] == '-');
            const std::string range = o.range.starts_with("the job") && past ? "-1 (all parts), or a part of the job" : o.range;
            EXPECT_EQ(said(p), "calvora: " + name + (joined ? v : "") + ": " + v + " is not allowed: " + range);
        }
    }
}

// Stray operands were listed last word first ("not expected: three two one"), and after "--" a word
// that no command takes was looked up as a command of the program ("unknown command 'extra'").
TEST(Usage, OperandsAreNamedInTheOrderGiven) {
    const std::string tetra = kSamples + "/meshes/tetra.stl";
    expectRows({
        {{"mesh", "info", tetra, "one", "two", "three"}, 64, "calvora: unexpected operands 'one', 'two', 'three'",
         "Usage: calvora mesh info [OPTIONS] FILE"},
        {{"nest", kSamples + "/nesting/scene.xml", "--", "extra"}, 64, "calvora: unexpected operand 'extra'",
         "Usage: calvora nest [OPTIONS] SCENE"},
        {{"db", "--", "format", "x"}, 64, "calvora: calvora db takes no operands: 'format', 'x'",
         "Usage: calvora db [OPTIONS] SUBCOMMAND"},
        {{"compute", "devices", "extra"}, 64, "calvora: calvora compute devices takes no operands: 'extra'",
         "Usage: calvora compute devices [OPTIONS]"},
    }, true);
}

// The parser takes the word after an option as its value whatever it is: "nest scene.xml --out
// --quiet" ended with 0 and wrote the placed scene to a file named "--quiet".
TEST(Usage, AnOptionWithoutItsValueIsNamed) {
    tempFolder tmp;
    const std::string scene = kSamples + "/nesting/scene.xml", g = kSamples + "/geometry/";
    const struct {
        std::vector<std::string> args;
        std::string said;
    } rows[] = {
        {{"nest", scene, "--out", "--quiet"}, "calvora: --out needs a value: '--quiet' is an option"},
        {{"nest", scene, "--svg", "-h"}, "calvora: --svg needs a value: '-h' is an option"},
        {{"geometry", "clip", g + "undercut.stl", g + "clip_contour.pol", "--classes=", "--choice", "a"},
         "calvora: --classes needs a value: '--choice' is an option"},
        {{"db", "--db", "--config-db", "x", "parttypes"}, "calvora: --db needs a value: '--config-db' is an option"},
        {{"nest", scene, "--out"}, "calvora: --out needs a value"},
    };
    for (const auto& r : rows) {
        std::vector<std::string> argv = r.args;
        argv.insert(argv.begin(), CALVORA_EXE);
        const programRun p = runProgram(argv, tmp.path);
        EXPECT_EQ(p.code, 64) << r.said << "\n" << p.err;
        EXPECT_EQ(p.err.substr(0, p.err.find('\n')), r.said);
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << r.said;
    }
}

TEST(Usage, HelpWordAndShortVersion) {
    const struct {
        std::vector<std::string> args;
        std::string out;
    } rows[] = {
        {{"help"}, "Usage: calvora [OPTIONS] SUBCOMMAND"},
        {{"help", "geometry"}, "Usage: calvora geometry [OPTIONS] SUBCOMMAND"},
        {{"help", "script", "eval"}, "Usage: calvora script eval [OPTIONS] TEXT"},
        {{"-V"}, "calvora " CALVORA_VERSION "\n"},
    };
    for (const auto& r : rows) {
        std::vector<std::string> argv = r.args;
        argv.insert(argv.begin(), CALVORA_EXE);
        const programRun p = runProgram(argv);
        EXPECT_EQ(p.code, 0) << r.args.back() << "\n" << p.err;
        EXPECT_EQ(p.err, "") << r.args.back();
        EXPECT_NE(p.out.find(r.out), std::string::npos) << r.args.back() << "\n" << p.out;
    }
}

// Each of these ran to the end and kept nothing, dropped lines, or failed in the library.
TEST(Usage, OptionValuesThatMeanNothingAreRefused) {
    tempFolder calc;
    const std::string g = kSamples + "/geometry/", mesh = g + "undercut.stl", contour = g + "clip_contour.pol";
    const std::string tetra = kSamples + "/meshes/tetra.stl";
    const std::vector<std::string> regionMask = {"geometry", "region-mask", mesh, contour, "--cell", "0.05",
                                                 "--height", "0", "--height-filter", "u-", "--region-filter"};
    auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    expectRows({
        {with(regionMask, {"zz"}), 64, "--region-filter: \"zz\" is not allowed: one or two of i, o, r, ?, -", ""},
        {with(regionMask, {"ior"}), 64, "--region-filter: \"ior\" is not allowed", ""},
        {{"geometry", "region-mask", mesh, contour, "--cell", "0.05", "--height", "0", "--region-filter", "i",
          "--height-filter", "x"}, 64, "--height-filter: \"x\" is not allowed: one or two of u, l, r, -", ""},
        {{"geometry", "clip", mesh, contour, "--classes", "x", "--choice", "a"}, 64,
         "--classes: \"x\" is not allowed: letters of i, o, r", ""},
        {{"geometry", "clip", mesh, contour, "--classes", "i", "--choice", "z"}, 64,
         "--choice: \"z\" is not allowed: letters of a, l, t, 0, 1, 2, 3, 4, 5, 6", ""},
        {{"import", kSamples + "/import/case_11.stl", "--order-fields", "bogus"}, 64,
         "--order-fields: unknown field 'bogus' (allowed: order, teeth, creationdate,", ""},
        {{"import", kSamples + "/import/case_11.stl", "--order-fields", "teeth, ordr"}, 64,
         "--order-fields: unknown field 'ordr'; did you mean 'order'?", ""},
        {{"geometry", "pins", g + "pins.xml", "--part", "7"}, 64,
         "--part: 7 is not allowed: the job has 3 parts (0 to 2, or -1: all)", "Usage: calvora geometry pins"},
        {{"geometry", "pins", g + "pins.xml", "--resolution", "0"}, 64, "--resolution: 0 is not allowed: above 0", ""},
        {{"geometry", "pins", g + "pins.xml", "--resolution", "-0.04"}, 64, "--resolution: -0.04 is not allowed", ""},
        {{"db", "parttypes"}, 64, "parttypes needs --config-db", "Usage: calvora db parttypes"},
        {{"mesh", "info", tetra, "--weld", "-1"}, 64, "calvora: --weld: -1 is not allowed: 0 to 1e+300\n", ""},
        {{"geometry", "undercut", "opt", mesh, "--roi-down", "--out", tetra}, 64,
         "--out: not a folder: " + tetra + ": Not a directory", ""},
        {{"geometry", "undercut", "div", mesh, "--roi-down", "--blank", contour, "--fixture", contour, "--out",
          tetra + "/results"},
         64,
         "--out: not a folder: " + tetra + "/results: Not a directory", ""},
        // These reached the library, which failed with a status that named no option.
        {{"geometry", "region-mask", mesh, contour, "--cell", "0", "--height", "0", "--region-filter", "i",
          "--height-filter", "u-"}, 64, "calvora: --cell: 0 is not allowed: above 0\n", ""},
        {{"geometry", "abutment", g + "abutment.pol", "--threshold", "-5"}, 64,
         "calvora: --threshold: -5 is not allowed: 0 or more\n", ""},
        {{"geometry", "mill-direction", g + "normals.txt", "--set", "amo_Dxy=-3"}, 64,
         "calvora: --set amo_Dxy=-3: -3 is not allowed: above 0\n", ""},
        {{"geometry", "mill-direction", g + "normals.txt", "--set", "amo_Max=-1"}, 64,
         "calvora: --set amo_Max=-1: -1 is not allowed: 0 to 2147483647\n", ""},
        {{"geometry", "mill-direction", g + "normals.txt", "--set", "nxn_Dyy=0"}, 64,
         "calvora: --set nxn_Dyy=0: 0 is not allowed: above 0\n", ""},
        {{"geometry", "mill-direction", g + "normals.txt", "--set", "nxn_Box=0,0,-1,360"}, 64,
         "calvora: --set nxn_Box=0,0,-1,360: a minimum above its maximum is not allowed", ""},
        // Accepted without a word; the plug-ins know 2 (no) and any other answer means yes.
        {{"nc", "run", "outputTravon.so", kSamples + "/ncoutput/travon/run.xml", "--calc", calc.at("calc"),
          "--answer", "9"}, 64, "calvora: --answer: 9 is not allowed: 0 to 2\n", "Usage: calvora nc run"},
        // Separators alone dropped every order line, as none does.
        {{"import", kSamples + "/import/case_11.stl", "--order-fields", " , "}, 64,
         "--order-fields: \" , \" is not allowed: it names no field", ""},
        {{"import", kSamples + "/import/case_11.stl", "--order-fields", ""}, 64,
         "--order-fields: \"\" is not allowed: it names no field", ""},
        // One form for every value outside what an option allows.
        {{"compute", "run-test-program", "--size", "0"}, 64, "calvora: --size: 0 is not allowed: 1 to 16384\n", ""},
        {{"compute", "devices", "--device-types", "gpus"}, 64,
         "calvora: --device-types: \"gpus\" is not allowed: one of gpu, cpu, all\n", ""},
        {{"geometry", "features", "prepp", tetra}, 64, "calvora: WHAT: \"prepp\" is not allowed: one of prep, screws, both\n",
         ""},
        {{"script", "eval", "1", "--answer", "maybe"}, 64,
         "calvora: --answer: \"maybe\" is not allowed: one of yes, no, ok, cancel\n", ""},
        // -2 ran as -1 (all parts), a negative step as none, and -5 was "Could not convert".
        {{"geometry", "pins", g + "pins.xml", "--part", "-2"}, 64,
         "calvora: --part: -2 is not allowed: the job has 3 parts (0 to 2, or -1: all)\n", "Usage: calvora geometry pins"},
        {{"geometry", "abutment", g + "abutment.pol", "--threshold", "5", "--step", "-1"}, 64,
         "calvora: --step: -1 is not allowed: 0 or more\n", ""},
        {{"import", kSamples + "/import/case_11.stl", "--extended-types", "15,-5"}, 64,
         "calvora: --extended-types: -5 is not allowed: 15 to 23\n", "Usage: calvora import"},
    }, false);
    EXPECT_FALSE(std::filesystem::exists(calc.at("calc")));
}

// Where only the library can tell that a value does not serve, its status line names the option
// the value came from.
TEST(Usage, LibraryStatusNamesTheOptionItCameFrom) {
    const std::string g = kSamples + "/geometry/";
    expectRows({
        {{"geometry", "region-mask", g + "undercut.stl", g + "clip_contour.pol", "--cell", "1e-9", "--height", "0",
          "--region-filter", "i", "--height-filter", "u-"}, 2,
         "clipMsh2d returned -6: grid: cell not positive and finite, or more than 2^20 cells a side (set by --cell 1e-09)\n",
         ""},
        {{"geometry", "abutment", g + "abutment.pol", "--threshold", "5", "--step", "1e-9"}, 2,
         "Pnt returned -9: resampling would give more than 2^24 points (set by --step 1e-09)\n", ""},
        {{"geometry", "mill-direction", g + "normals.txt", "--set", "amo_Max=10", "--set", "nxn_Dxx=1e-9"}, 2,
         "fit_Con returned -3: parameters that would not end (step, tolerance, grid or box) (set by --set "
         "amo_Max=10, --set nxn_Dxx=1e-9)\n", ""},
        {{"geometry", "pins", g + "pins.xml", "--resolution", "1e-9"}, 2,
         "all parts: the contact search failed (set by --resolution 1e-09)\n", ""},
    }, false);
}


// A result folder that refuses writing failed only when the results came to be written, after
// the whole computation. The program and the mesh run from a folder that user can reach.
TEST(Usage, ResultFolderThatCannotBeWrittenFailsFirst) {
    const std::string bin = std::filesystem::path(CALVORA_EXE).parent_path();
    reachableCopy copy(bin, {"calvora", "calvora_geometry.so", "libqxUndercutDecomposition.so"});
    const std::string mesh = copy.add(kSamples + "/geometry/undercut.stl", "undercut.stl");
    ASSERT_TRUE(copy.made());
    tempFolder tmp;
    ASSERT_EQ(::chmod(tmp.path.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(tmp.at("locked").c_str(), 0555), 0);
    const std::string out = tmp.at("locked/results");
    enum { named, other, cannotRunHere };
    const int answer = asUnprivilegedUser(
        [&] {
            if (!canRunFrom(copy)) return cannotRunHere;
            const programRun p = runProgram({copy.at("calvora"), "geometry", "undercut", "opt", mesh, "--roi-down",
                                             "--out", out});
            const bool said = p.err == "calvora: cannot write into " + out + ": Permission denied\n";
            return p.code == 2 && said && p.out.empty() ? named : other;
        },
        cannotRunHere);
    if (answer == cannotRunHere) GTEST_SKIP() << "the unprivileged user cannot run a program from " << copy.at("");
    EXPECT_EQ(answer, named);
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A text file that is no mesh was read as a binary STL counting its letters as triangles.
TEST(Usage, TextThatIsNoMeshIsNamedSo) {
    expectRows({
        {{"mesh", "info", kSamples + "/geometry/contours.pol"}, 2, "the file is not an STL or 3DF mesh", ""},
    }, false);
}
