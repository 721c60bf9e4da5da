// The standard outputs' side files through calvora nc run: the plug-ins loaded by file name,
// the fake viewer post-processing, overlay scripts and machine definitions from the host.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <filesystem>
#include <string>
#include <vector>
#include "runProgram.h"
#include "tempFolder.h"
#include "unprivileged.h"

namespace {

// args is taken by value, so the program and its two fixed words can be put in front without
// touching the caller's list.
programRun nc(std::vector<std::string> args) {
    args.insert(args.begin(), {CALVORA_EXE, "nc", "run"});
    return runProgram(std::move(args));
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A post-processor folder with a blank template, its machine and (optionally) a cut machine.
struct sideSetup {
    // t must stay the first member: calc's initializer and the constructor's body both use it.
    // calc is only a path here; the folder is not made, since a run wants it fresh.
    tempFolder t;
    std::string calc = t.at("calc/2026-05-03_09-05");
    sideSetup() {
        t.write("pp/call.pcf", "zvafile := \"pp.zva\"\n");
        t.write("pp/pp.zva", "\"extension\" := \"nc\"\n");
        // The template leads to M.mdf in the mdf folder and from there to pp.zva, giving ".nc"
        // files. Cut.mdf leads to cut.zva in the same way and gives ".cut" files, so a test can
        // tell from the extension which machine was used.
        t.write("pp/lxtemplateBlanknjm.xml", "<LumetraJobList><Machine name=\"M\">M.mdf</Machine><Mdf>" + t.at("mdf") +
                                                 "</Mdf></LumetraJobList>\n");
        t.write("mdf/M.mdf", "\"postprocessor\" := \"" + t.at("pp/pp.zva") + "\"\n");
        t.write("mdf/Cut.mdf", "\"postprocessor\" := \"" + t.at("cut/cut.zva") + "\"\n");
        t.write("cut/cut.zva", "\"extension\" := \"cut\"\n");
        t.write("parts/a.stl", "solid a\nendsolid a\n");
        t.write("parts/b.stl", "solid b\nendsolid b\n");
    }
    // config: extra <config> lines; jobs: the <job> elements.
    std::string run(const std::string& config, const std::string& jobs) const {
        // Writes run.xml anew at each call and returns its path. Both models lie in stock 0, and
        // their part files are a.stl and b.stl in the parts folder. The stock's scale factors 1.25
        // and 1.2 are the ones the NC information file is checked for; the 1 between them does not
        // appear there.
        t.write("run.xml", "<ncrun>\n<config key=\"lxtemplateblank\" path=\"pp/lxtemplateblank.xml\"/>\n" + config +
                               "<stock name=\"Disc1\" callfile=\"pp/call.pcf\"><property name=\"materialname\" value=\"Zr\"/>"
                               "<property name=\"stockscalefactor\" value=\"1.25 1 1.2\"/></stock>\n"
                               "<model name=\"A\" stock=\"0\"><property name=\"modelName\" value=\"a.stl\"/>"
                               "<property name=\"modelPath\" value=\"" + t.at("parts") + "\"/></model>\n"
                               "<model name=\"B\" stock=\"0\"><property name=\"modelName\" value=\"b.stl\"/>"
                               "<property name=\"modelPath\" value=\"" + t.at("parts") + "\"/></model>\n" + jobs +
                               "</ncrun>\n");
        return t.at("run.xml");
    }
};

// The tool number goes into both the tool attribute and the *WKZNUMMER header, so the two agree.
// Jobs made here share the name J, which is why the cut files are told apart by a suffix, as in
// J_cut1.
std::string job(int model, int tool, bool cut = false) {
    const std::string n = std::to_string(tool);
    return "<job model=\"" + std::to_string(model) + "\" stock=\"0\" tool=\"" + n + "\"" + (cut ? " cut=\"1\"" : "") +
           "><header key=\"*WKZNUMMER\" value=\"" + n + "\"/><header key=\"*FRTYP\" value=\"1\"/>"
           "<header key=\"*MOD_NAME\" value=\"J\"/><header key=\"*FRRADIUS\" value=\"1\"/>"
           "<statistics g0length=\"1\" g0time=\"10\" g1length=\"2\" g1time=\"50\"/>"
           "<move g=\"1\" x=\"1\" y=\"2\" z=\"3\"/></job>\n";
}

} // namespace

TEST(NcSideFiles, ImesWritesMachiningOrderAndDumpsAndRemovesItsInfoFiles) {
    sideSetup s;
    s.t.write("pp/info.cvi", "N=[cvncname] T=[cvmillingtime]\n");
    s.t.write("shot.png", "png");
    // The [NCIDX] placeholder belongs to the NC files' names; the side files drop it and are
    // called Case.xml and Case.png. The screenshot is compared byte for byte, so the plain text
    // "png" does for an image.
    const std::string runFile = s.run("<config key=\"ppoutmode\" value=\"autoexec\"/>\n"
                                      "<config key=\"ppoutname\" value=\"Case[NCIDX]\"/>\n"
                                      "<config key=\"screenshotbeforecalc\" value=\"true\"/>\n"
                                      "<config key=\"calculationScreenDump\" path=\"shot.png\"/>\n",
                                      job(0, 1) + job(1, 2));
    const programRun r = nc({"outputImes.so", runFile, "--calc", s.calc});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "100.0 *** Postprocessing successfully done.")) << r.out;
    const std::string order = fileBytes(s.calc + "/NC/Case.xml");
    EXPECT_TRUE(has(order, "<machiningorder version=\"1.0\">")) << order;
    // Tool 2 is used by the second job only, so finding it shows that the order goes beyond the
    // first job.
    EXPECT_TRUE(has(order, "<tool id=\"2\">")) << order;
    EXPECT_EQ(fileBytes(s.calc + "/NC/Case.png"), "png");
    struct stat st;
    EXPECT_NE(::stat((s.calc + "/NC/info.cvi").c_str(), &st), 0) << "the info file is gone after the run";
}

// An exception in a side file reaches the boundary: its message, and the info files are still
// deleted.
TEST(NcSideFiles, AFailingSideFileStillRemovesTheInfoFiles) {
    sideSetup s;
    s.t.write("pp/info.cvi", "[cvncname]\n");
    // A fixed output folder: the calculation's own folder must be fresh.
    const std::string out = s.t.at("out");
    std::filesystem::create_directories(out);
    // The link opens without error, but the start of a process's memory is not mapped, so reading
    // or writing there fails. Unlike a file closed by its mode, this also stops root.
    std::filesystem::create_symlink("/proc/self/mem", out + "/pp.ver");
    // Without a subfolder the output goes straight into out, where the link already waits under
    // the name pp.ver.
    const std::string runFile = s.run("<config key=\"ppoutmode\" value=\"autoexec\"/>\n"
                                      "<config key=\"ppoutdir\" value=\"fix\"/>\n"
                                      "<config key=\"ppoutfixdir\" value=\"" + out + "\"/>\n"
                                      "<config key=\"ppoutcreatesub\" value=\"false\"/>\n",
                                      job(0, 1));
    const programRun r = nc({"outputImes.so", runFile, "--calc", s.calc});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "100.2 ")) << r.out;
    struct stat st;
    EXPECT_NE(::stat((out + "/info.cvi").c_str(), &st), 0);
}

TEST(NcSideFiles, RendaqCutJobsNcInformationAndPartScripts) {
    sideSetup s;
    // The [cut] section names the machine Cut, whose definition Cut.mdf is found in the folder
    // given by --machines.
    s.t.write("pp/cvMachineSetting.ini", "[cut]\nname=Cut\n");
    s.t.write("pp/blank.cvi", "[cvblankname] [cvmillingtime]\n");
    // Called with a scale factor as arg0, it turns 1.25 into 125.0000 and 1.2 into 120.0000 in the
    // NC information file.
    s.t.write("overlay/scaleFactorToScaleCode.qxs", "return(multiply<double>(getparameter(arg0), \"100\"))\n");
    // The part script copies the part file into the NC file's folder, which is how a.stl and b.stl
    // arrive in NC. The jobs use the tools 1, 2, 2, 2: the first tool counts as a change and the
    // repeats of 2 do not, which makes two.
    const std::string runFile =
        s.run("<config key=\"ppoutmode\" value=\"autoexec\"/>\n<config key=\"ppoutname\" value=\"Order\"/>\n"
              "<config key=\"ppoutcreateinfo\" value=\"true\"/>\n"
              "<config key=\"appconfigLoadPath\" value=\"" + s.t.at("overlay") + "\"/>\n"
              "<config key=\"partnceventscript\" value=\"file_copy(getparameter(par_partfile), "
              "file_path(getparameter(par_ncfile)))\"/>\n",
              job(0, 1) + job(0, 2, true) + job(1, 2, true) + job(0, 2, true));
    const programRun r = nc({"outputRendaq.so", runFile, "--calc", s.calc, "--overlay", s.t.at("overlay"),
                             "--machines", s.t.at("mdf")});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // From here on this name hides the function nc, so the run has to be started above it.
    const std::string nc = s.calc + "/NC/";
    EXPECT_TRUE(has(fileBytes(nc + "J.nc"), "; J by pp.zva")) << r.out;
    EXPECT_TRUE(has(fileBytes(nc + "J_cut1.cut"), "; J_cut1 by cut.zva")) << r.out;
    EXPECT_TRUE(has(fileBytes(nc + "J_cut2.cut"), "; J_cut2 by cut.zva")) << r.out;
    const std::string info = fileBytes(nc + "Order.xml");
    EXPECT_TRUE(has(info, "<scalefactor>125.0000,120.0000</scalefactor>")) << info;
    EXPECT_TRUE(has(info, "<toolchanges>2</toolchanges>")) << info;
    EXPECT_EQ(fileBytes(nc + "a.stl"), "solid a\nendsolid a\n");
    EXPECT_EQ(fileBytes(nc + "b.stl"), "solid b\nendsolid b\n");
    struct stat st;
    EXPECT_NE(::stat((nc + "blank.cvi").c_str(), &st), 0);
}

// An overlay script whose text holds no statement, or that fails as it runs, is reported, and
// the plug-in goes on as without it (the scale factors themselves); the run ends with 1, since
// its files do not hold what the script was asked for.
TEST(NcSideFiles, AFailingOverlayScriptIsReportedAndEndsTheRunWithOne) {
    // The first text is no script at all. In the second, getparameter fails on arg7, and the calls
    // around it each put their own text in front, so the message runs from the whole statement
    // inwards to the cause.
    const struct {
        const char* script;
        const char* reported;
    } cases[] = {
        {"multiply getparameter arg0 by 100\n", ": no statement could be parsed"},
        {"return(multiply<double>(getparameter(arg7), \"100\"))\n",
         ": Error executing script \"return(multiply<double>(getparameter(arg7), \"100\"))\" : Error executing script "
         "\"multiply<double>(getparameter(arg7), \"100\")\" : Error executing script \"getparameter(arg7)\" : "
         "Parameter \"arg7\" not found\n"},
    };
    for (const auto& c : cases) {
        // A new setup for each case gives it a calculation folder of its own, which must be fresh.
        sideSetup s;
        s.t.write("overlay/scaleFactorToScaleCode.qxs", c.script);
        const std::string runFile = s.run("<config key=\"ppoutmode\" value=\"autoexec\"/>\n"
                                          "<config key=\"ppoutname\" value=\"Order\"/>\n"
                                          "<config key=\"ppoutcreateinfo\" value=\"true\"/>\n",
                                          job(0, 1));
        const programRun r = nc({"outputRendaq.so", runFile, "--calc", s.calc, "--overlay", s.t.at("overlay"),
                                 "--machines", s.t.at("mdf")});
        EXPECT_EQ(r.code, 1) << c.script << r.out << r.err;
        EXPECT_TRUE(has(r.err, "overlay script " + s.t.at("overlay/scaleFactorToScaleCode.qxs") + c.reported))
            << r.err;
        const std::string info = fileBytes(s.calc + "/NC/Order.xml");
        // The factors stand unscaled, 1.25 and 1.2 with four decimals: the file is still written
        // although the run ends with 1.
        EXPECT_TRUE(has(info, "<scalefactor>1.2500,1.2000</scalefactor>")) << info;
    }
}

// An overlay script that is there but closed to reading is reported with the system's reason,
// as one that fails is. Root reads any file, so the run is the unprivileged user's, with the
// program in a folder that user can reach.
TEST(NcSideFiles, AClosedOverlayScriptIsReportedWithTheSystemsReason) {
    reachableCopy copy(std::filesystem::path(CALVORA_EXE).parent_path(),
                       {"calvora", "calvora_nc.so", "outputRendaq.so", "fakeLumetra"});
    ASSERT_TRUE(copy.made());
    sideSetup s;
    // The run's user is not the folder's owner and must be able to create the calculation folder
    // in it.
    ASSERT_EQ(::chmod(s.t.path.c_str(), 0777), 0);
    const std::string script = s.t.write("overlay/scaleFactorToScaleCode.qxs", "return(1)\n");
    // The mode is taken away only after the text is written. The run file too is made before the
    // change of user.
    ASSERT_EQ(::chmod(script.c_str(), 0), 0);
    const std::string runFile = s.run("<config key=\"ppoutmode\" value=\"autoexec\"/>\n"
                                      "<config key=\"ppoutname\" value=\"Order\"/>\n"
                                      "<config key=\"ppoutcreateinfo\" value=\"true\"/>\n",
                                      job(0, 1));
    // The lambda hands back its finding as one of these numbers, and the expectations are made
    // outside it. Its return type is deduced, so its return statements must all give this enum.
    // cannotRunHere is also passed as the second argument below and leads to a skip, not a
    // failure.
    enum { reported, other, cannotRunHere };
    const int answer = asUnprivilegedUser(
        [&] {
            if (!canRunFrom(copy)) return cannotRunHere;
            const programRun r = runProgram({copy.at("calvora"), "nc", "run", "outputRendaq.so", runFile, "--calc",
                                             s.calc, "--overlay", s.t.at("overlay"), "--machines", s.t.at("mdf")});
            // The path comes twice: first from the report about the overlay script, then from the
            // read error it passes on.
            const std::string said =
                "overlay script " + script + ": Error reading file " + script + ": Permission denied\n";
            return r.code == 1 && has(r.err, said) ? reported : other;
        },
        cannotRunHere);
    if (answer == cannotRunHere) GTEST_SKIP() << "the unprivileged user cannot run a program from " << copy.at("");
    EXPECT_EQ(answer, reported);
}

// A viewer job file that could not be built whole is not post-processed.
TEST(NcSideFiles, RendaqDoesNotPostprocessAPartlyBuiltViewerJobFile) {
    sideSetup s;
    // The ordinary job is written, then the machine settings cannot be read.
    std::filesystem::create_symlink("/proc/self/mem", s.t.at("pp/cvMachineSetting.ini"));
    // The second job is a cut job, which needs the machine settings; an ordinary job alone runs
    // without that file, as in the failing overlay script test.
    const std::string runFile = s.run("<config key=\"ppoutmode\" value=\"autoexec\"/>\n", job(0, 1) + job(0, 2, true));
    const programRun r = nc({"outputRendaq.so", runFile, "--calc", s.calc});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "100.2 ** Error writing calculation specific Lumetra import file")) << r.out;
    EXPECT_TRUE(has(r.out, "100.2 *** Postprocessing failed!")) << r.out;
    EXPECT_FALSE(has(r.out, "Postprocessing successfully done")) << r.out;
    struct stat st;
    // The partly built job file stays in the calculation folder, yet J.nc is missing even though
    // the ordinary job was already in it: the viewer was not run on it at all.
    EXPECT_EQ(::stat((s.calc + "/blank.lx").c_str(), &st), 0);
    EXPECT_NE(::stat((s.calc + "/NC/J.nc").c_str(), &st), 0);
}
