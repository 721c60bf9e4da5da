// The load driver: acceptance, the decryptor's road, job types and surfaces, the 3DF files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <filesystem>
#include "cam5Job.h"
#include "loaderValues.h"
#include "qxGeo/meshfactory.h"
#include "realdata.h"

using namespace qxdental;

namespace {

// One surface per letter; the triangle counts are powers of two, so a sum names its surfaces.
const std::map<std::string, std::string> kSurfaces = {
    {"Surface_A.stl", stlOf(1)},  {"Surface_D.stl", stlOf(2)},  {"Surface_F.stl", stlOf(4)},
    {"Surface_G.stl", stlOf(8)},  {"Surface_I.stl", stlOf(16)}, {"Surface_J.stl", stlOf(32)},
};
// The text of the Attachments element: names parted by CR LF, with no line end after the last. It
// lists each file of kSurfaces, so the job type alone decides which are used.
const std::string kAllSurfaces =
    "Surface_A.stl\r\nSurface_D.stl\r\nSurface_F.stl\r\nSurface_G.stl\r\nSurface_I.stl\r\nSurface_J.stl";

// Works on a copy of kSurfaces, so a test may erase or replace files in the result without
// touching other tests.
std::map<std::string, std::string> job(const std::string& info) {
    std::map<std::string, std::string> files = kSurfaces;
    files["JobInfo.cam5"] = info;
    return files;
}

// A missing field is reported under its name and the test goes on with the string as it is.
std::string text(const part& p, const char16_t* field) {
    qx::string s;
    EXPECT_TRUE(getFieldValue(p, field, s, 0)) << u8(field);
    return u8(s);
}

} // namespace

TEST_F(cam5JobTest, AcceptanceStartsNothingForFilesItDoesNotTake) {
    // A container that would load, so each refusal below comes from the name or the flag and not
    // from the content.
    const std::string good = pack("case.cam5zip", job(jobInfo("33", kAllSurfaces)));
    std::filesystem::copy_file(good, jobs.at("case.cam5"));
    std::filesystem::copy_file(good, jobs.at("case.zip"));
    struct row {
        const char* what;
        std::string file;
        bool flag;
    };
    const row rows[] = {
        {"missing file", jobs.at("gone.cam5zip"), true},
        {"extension cam5", jobs.at("case.cam5"), true},
        {"extension zip", jobs.at("case.zip"), true},
        {"options flag off", good, false},
    };
    for (const row& r : rows) {
        EXPECT_FALSE(load(r.file, r.flag)) << r.what;
        // An empty log shows that the file was turned away before the decryptor was started, which
        // the missing part alone would not tell.
        EXPECT_TRUE(calls().empty()) << r.what;
    }
    EXPECT_FALSE(std::filesystem::exists(jobs.at("case.3df")));
}

TEST_F(cam5JobTest, UpperCaseExtensionIsTaken) {
    const std::string c = pack("Case.CAM5ZIP", job(jobInfo("33", kAllSurfaces)));
    const auto p = load(c);
    ASSERT_TRUE(p);
    // Job type 33 takes surfaces A, F and G: 1 + 4 + 8 = 13.
    EXPECT_EQ(p->mesh()->nrOfPatches(), 13u);
    EXPECT_TRUE(std::filesystem::exists(jobs.at("Case.3df")));
}

TEST_F(cam5JobTest, DecryptorRoadsThatGiveNoPart) {
    tempFolder noProgram;
    struct row {
        const char* what;
        std::map<std::string, std::string> files;
        bool withProgram;
        size_t calls;
    };
    std::map<std::string, std::string> noInfo = kSurfaces;
    std::map<std::string, std::string> exitThree = job(jobInfo("33", kAllSurfaces));
    exitThree[".exitcode"] = "3";
    const row rows[] = {
        {"decryptor missing", job(jobInfo("33", kAllSurfaces)), false, 0},
        {"no JobInfo.cam5", noInfo, true, 1},
        {"no Attachments", job("<JobInfo><JobType>33</JobType></JobInfo>"), true, 1},
        {"exit code 3 after unpacking", exitThree, true, 1},
        {"job description no XML", job("<JobInfo><Attachments>"), true, 1},
    };
    for (const row& r : rows) {
        const std::string c = pack("job.cam5zip", r.files);
        // For the first row the program folder is an empty one, so there is nothing to start and
        // the log stays without a call.
        loader->setProgramFolder(qx::directory(r.withProgram ? u16(FAKE_FOLDER) : noProgram.q()));
        EXPECT_FALSE(load(c)) << r.what;
        EXPECT_EQ(calls().size(), r.calls) << r.what;
        EXPECT_FALSE(std::filesystem::exists(jobs.at("job.3df"))) << r.what;
        // The load works in a folder below tmp, which must be gone after a failure as well.
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << r.what << ": " << listing(tmp.path);
        // The log grows with each call; without this the next row would count the calls of the
        // rows before it.
        std::filesystem::remove(jobs.at("fake.log"));
    }
}

// What a failed run left is not read, even a complete job.
TEST_F(cam5JobTest, DecryptorThatCannotStartOrDies) {
    const std::string c = pack("job.cam5zip", job(jobInfo("33", kAllSurfaces)));
    struct row {
        const char* what;
        std::string program;
        mode_t mode;
    };
    const std::string unpackThen = std::string("#!/bin/sh\n'") + FAKE_DECRYPTOR + "' \"$1\"\n";
    // The last row is the control: the same script, executable and ending with 0, does load. So
    // the other rows fail for their mode, signal or exit code and not for a mistake in the script.
    const row rows[] = {
        {"not executable", unpackThen, 0644},
        {"killed by a signal after unpacking", unpackThen + "kill -KILL $$\n", 0755},
        {"exit code 1 after unpacking", unpackThen + "exit 1\n", 0755},
        {"unpacks and ends well", unpackThen, 0755},
    };
    for (const row& r : rows) {
        tempFolder programs;
        const std::string program = programs.write("WielandCAMDecryptor.exe", r.program);
        // Sets the mode outright, whatever mode the file was created with.
        ASSERT_EQ(::chmod(program.c_str(), r.mode), 0);
        loader->setProgramFolder(qx::directory(programs.q()));
        // The std::string makes this a comparison of text; two char pointers would be compared by
        // address.
        EXPECT_EQ(static_cast<bool>(load(c)), r.what == std::string("unpacks and ends well")) << r.what;
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << r.what << ": " << listing(tmp.path);
    }
}

TEST_F(cam5JobTest, DamagedContainerGivesNoPart) {
    jobs.write("broken.cam5zip", "this is no gzip stream");
    EXPECT_FALSE(load(jobs.at("broken.cam5zip")));
    // The content is not checked beforehand: the decryptor is started once and its failure ends
    // the load.
    ASSERT_EQ(calls().size(), 1u);
}

TEST_F(cam5JobTest, DecryptorGetsTheCopysPathAsOneArgument) {
    // Blanks and both kinds of quotes would split or change the argument if it went through a
    // command line that is parsed again.
    const std::string name = "my \"odd\" job 'x'.cam5zip";
    const std::string c = pack(name, job(jobInfo("33", kAllSurfaces)));
    ASSERT_TRUE(load(c));
    const auto log = calls();
    ASSERT_EQ(log.size(), 1u);
    // The program and one path, nothing more.
    ASSERT_EQ(log[0].argv.size(), 2u);
    const std::filesystem::path copy = log[0].argv[1];
    EXPECT_EQ(copy.filename().string(), name);
    // Two steps up from the copy is tmp: the copy lies in a folder of its own there, under the
    // container's name, and not beside the original.
    EXPECT_EQ(copy.parent_path().parent_path().string(), tmp.path);
    EXPECT_TRUE(std::filesystem::exists(jobs.at("my \"odd\" job 'x'.3df")));
}

TEST_F(cam5JobTest, JobTypes) {
    struct extra {
        std::string kind, file;
        size_t triangles;
    };
    struct row {
        const char* jobType;
        size_t mainTriangles;  // 0: no part
        std::vector<extra> additional;
        std::vector<std::string> visible;
    };
    const row rows[] = {
        {"56", 1 + 4 + 8 + 32, {}, {}},
        {"53", 1 + 2 + 8, {{"offset", "job_2.3df", 16}, {"teeth", "job_3.3df", 4 + 32}}, {"teeth"}},
        {"40", 1 + 4, {{"offset", "job_2.3df", 16}}, {"offset"}},
        {"33", 1 + 4 + 8, {}, {}},
        {"41", 0, {}, {}},
        {"", 0, {}, {}},
        {"x", 0, {}, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string("job type ") + r.jobType);
        // The rows share one folder. Without this, the "job_3.3df" of type 53 would still be there
        // for type 40 and fail the last check.
        for (const char* f : {"job.3df", "job_2.3df", "job_3.3df"}) std::filesystem::remove(jobs.at(f));
        const auto p = load(pack("job.cam5zip", job(jobInfo(r.jobType, kAllSurfaces))));
        if (!r.mainTriangles) {
            EXPECT_FALSE(p);
            EXPECT_FALSE(std::filesystem::exists(jobs.at("job.3df")));
            continue;
        }
        ASSERT_TRUE(p);
        EXPECT_EQ(p->mesh()->nrOfPatches(), r.mainTriangles);
        EXPECT_EQ(loader->modelFile().fullName(), u16(jobs.at("job.3df")));
        // The 3DF file holds what the part holds.
        EXPECT_EQ(qxGeo::meshfactory::readMeshFromFile(loader->modelFile(), 0.01).nrOfPatches(), r.mainTriangles);
        std::vector<extra> got;
        for (const auto& a : p->additionalMeshes()) {
            got.push_back({u8(a->name), u8(a->fileName), a->mesh->nrOfPatches()});
            EXPECT_TRUE(a->file1.empty() && a->file2.empty());
        }
        // Stops here on a different count, as the loop below indexes both lists. The order counts
        // too: offset before teeth.
        ASSERT_EQ(got.size(), r.additional.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].kind, r.additional[k].kind);
            EXPECT_EQ(got[k].file, r.additional[k].file);
            EXPECT_EQ(got[k].triangles, r.additional[k].triangles);
            EXPECT_TRUE(std::filesystem::exists(jobs.at(r.additional[k].file)));
        }
        std::vector<std::string> visible;
        // Only one additional mesh is visible at first: the teeth where there are any, otherwise
        // the offset.
        for (const auto& v : p->visibleAdditionalMeshes()) visible.push_back(u8(v));
        EXPECT_EQ(visible, r.visible);
        // The second file goes with the first additional mesh and the third with the second, so a
        // job with a main mesh alone writes "job.3df" only.
        EXPECT_EQ(std::filesystem::exists(jobs.at("job_2.3df")), !r.additional.empty());
        EXPECT_EQ(std::filesystem::exists(jobs.at("job_3.3df")), r.additional.size() == 2);
    }
}

TEST_F(cam5JobTest, JobType56IsTurnedAboutX) {
    const auto p = load(pack("job.cam5zip", job(jobInfo("56", "Surface_A.stl"))));
    ASSERT_TRUE(p);
    // Surface A's triangle (0 0 0, 1 0 0, 0 1 1) turned half about X.
    const qxGeo::boundBox3d box = p->mesh()->boundingBox();
    // Half a turn about X negates y and z: (0 1 1) becomes (0 -1 -1), so y and z now reach down to
    // -1 while x keeps its range up to 1. The tolerance leaves room for rounding.
    EXPECT_NEAR(box.minPoint().y(), -1, 1e-12);
    EXPECT_NEAR(box.maxPoint().y(), 0, 1e-12);
    EXPECT_NEAR(box.minPoint().z(), -1, 1e-12);
    EXPECT_NEAR(box.maxPoint().x(), 1, 1e-12);
}

TEST_F(cam5JobTest, AttachmentLines) {
    struct row {
        const char* what;
        std::string attachments;
        size_t triangles;  // 0: no part
    };
    const row rows[] = {
        {"leading blank and tab taken", " Surface_A.stl\r\n\tSurface_F.stl", 5},
        {"trailing blank not taken", "Surface_A.stl \r\nSurface_F.stl", 4},
        {"lower case not taken", "surface_a.stl\r\nSurface_F.stl", 4},
        {"a line twice is merged once", "Surface_A.stl\r\nSurface_F.stl\r\nSurface_A.stl\r\n Surface_A.stl", 5},
        {"line feed alone ends a line", "Surface_A.stl\nSurface_F.stl\n", 5},
        {"a surface of another list", "Surface_I.stl\r\nSurface_A.stl", 1},
        {"a listed surface without a file", "Surface_G.stl\r\nSurface_A.stl", 1},
        {"nothing that matches", "Surface_I.stl\r\nSurface_J.stl", 0},
        {"empty", "", 0},
    };
    for (const row& r : rows) {
        std::map<std::string, std::string> files = job(jobInfo("33", r.attachments));
        // Taken out of the container for all rows. A row that lists it shows that a surface
        // without a file is passed over and does not fail the load.
        files.erase("Surface_G.stl");
        const auto p = load(pack("job.cam5zip", files));
        if (!r.triangles) {
            EXPECT_FALSE(p) << r.what;
            continue;
        }
        ASSERT_TRUE(p) << r.what;
        EXPECT_EQ(p->mesh()->nrOfPatches(), r.triangles) << r.what;
    }
}

TEST(AttachmentLineSplit, LineEnds) {
    struct row {
        std::u16string text;
        std::vector<std::string> lines;
    };
    // A line ends at a line feed, and a carriage return goes with it only when directly before it;
    // any other stays in the line. Leading blanks and tabs are dropped, trailing ones kept, and
    // lines left empty are left out: "  \t a \r\n" gives "a ", "\t\r\n" gives nothing.
    const row rows[] = {
        {u"", {}},
        {u"a\r\nb", {"a", "b"}},
        {u"a\nb\n", {"a", "b"}},
        {u"a\rb\r\n", {"a\rb"}},
        {u"a\r", {"a\r"}},
        {u"  \t a \r\n\r\n\t\r\nb", {"a ", "b"}},
    };
    for (const row& r : rows) {
        std::vector<std::string> got;
        for (const qx::string& l : attachmentLines(qx::string(r.text))) got.push_back(u8(l));
        EXPECT_EQ(got, r.lines) << u8(qx::string(r.text));
    }
}

TEST_F(cam5JobTest, EmptyMainMeshLeavesEarlierModelFilesAlone) {
    jobs.write("job.3df", "earlier");
    jobs.write("job_2.3df", "earlier offset");
    // Job type 53 with offset and teeth surfaces but no main surface.
    EXPECT_FALSE(load(pack("job.cam5zip", job(jobInfo("53", "Surface_F.stl\r\nSurface_I.stl")))));
    EXPECT_EQ(jobs.read("job.3df"), "earlier");
    EXPECT_EQ(jobs.read("job_2.3df"), "earlier offset");
    EXPECT_FALSE(std::filesystem::exists(jobs.at("job_3.3df")));
}

TEST_F(cam5JobTest, StaleOffsetFileUntouchedBySingleMeshJobs) {
    for (const char* type : {"56", "33"}) {
        // The time is given in seconds here and read back in milliseconds below, so 1000 becomes
        // 1000000. It differs from the present, so rewriting the file with the same content would
        // show as well.
        jobs.write("job_2.3df", "stale", 1000);
        ASSERT_TRUE(load(pack("job.cam5zip", job(jobInfo(type, kAllSurfaces))))) << type;
        EXPECT_EQ(jobs.read("job_2.3df"), "stale") << type;
        EXPECT_EQ(jobs.file("job_2.3df").lastModificationTime(), 1000000) << type;
    }
}

TEST_F(cam5JobTest, ModelFilesTakeTheContainersTime) {
    const std::string c = pack("job.cam5zip", job(jobInfo("53", kAllSurfaces)));
    // Milliseconds, and not a whole second: the 123 at the end must reach the model files too.
    const int64_t time = 1234567890123;
    // Set after packing, since writing the container gives it a new time.
    ASSERT_TRUE(qx::file(u16(c)).setLastModificationTime(time));
    // An earlier model file of the same name must be replaced and must take the container's time
    // as well.
    jobs.write("job.3df", "replaced");
    ASSERT_TRUE(load(c));
    for (const char* f : {"job.3df", "job_2.3df", "job_3.3df"}) EXPECT_EQ(jobs.file(f).lastModificationTime(), time) << f;
    // Written under another name and renamed: nothing else is left beside the container.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(jobs.path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fake.log", "job.3df", "job.cam5zip", "job_2.3df", "job_3.3df"}));
}

TEST_F(cam5JobTest, FileFields) {
    const auto p = load(pack("Order 7.cam5zip", job(jobInfo("33", kAllSurfaces))));
    ASSERT_TRUE(p);
    EXPECT_EQ(text(*p, u"modelfile"), "Order 7.3df");
    EXPECT_EQ(text(*p, u"reffile"), "Order 7.cam5zip");
    EXPECT_EQ(text(*p, u"name"), "Order 7");
    qx::directory folder;
    // This field holds a directory and not a string, so text() cannot read it.
    ASSERT_TRUE(getFieldValue(*p, u"modelpath", folder, 0));
    EXPECT_EQ(u8(folder.fullName()), jobs.path);
    EXPECT_EQ(p->unitSystem(), 0);
    // The pointer held here is the only reference: after the load nobody else keeps the part
    // alive.
    EXPECT_EQ(p->refCount(), 1);
}

TEST_F(cam5JobTest, UnreadableSurfaceGivesNoPart) {
    // In job type 53 surface J belongs to the teeth. The main and offset surfaces are readable,
    // yet the one broken file costs the whole part.
    std::map<std::string, std::string> files = job(jobInfo("53", kAllSurfaces));
    files["Surface_J.stl"] = "solid broken\nfacet normal\n";
    EXPECT_FALSE(load(pack("job.cam5zip", files)));
    EXPECT_FALSE(std::filesystem::exists(jobs.at("job_3.3df")));
}

TEST_F(cam5JobTest, RealCrownAsSurfaceA) {
    REALDATA_OR_SKIP("stl");
    const std::string crown = realdata::dir("stl") + "/1723719crown.stl";
    // The expected count is taken from the file itself, read directly and not through a container.
    // The check that follows keeps an empty reading from serving as the measure.
    const size_t expected = qxGeo::meshfactory::readMeshFromFile(qx::file(u16(crown)), 0.01).nrOfPatches();
    ASSERT_GT(expected, 0u);
    const auto p = load(pack("crown.cam5zip", {{"Surface_A.stl", fileBytes(crown)},
                                               {"JobInfo.cam5", jobInfo("33", "Surface_A.stl")}}));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->mesh()->nrOfPatches(), expected);
}
