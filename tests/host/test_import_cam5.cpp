// calvora import end to end with the CAM5 loader and the decryptor stand-in.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "runProgram.h"
#include "tempFolder.h"

namespace {

const char* kTriangle =
    "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
    "endsolid t\n";

// Packs the files into a container through the stand-in; answers the container's name.
std::string pack(const tempFolder& t, const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    tempFolder staging;
    for (const auto& [file, bytes] : files) staging.write(file, bytes);
    const programRun r = runProgram({FAKE_CAM5_DECRYPTOR, "--pack", staging.path, t.at(name)});
    EXPECT_EQ(r.code, 0) << r.err;
    return t.at(name);
}

std::string info(const char* jobType, const char* attachments) {
    return std::string("<JobInfo><JobType>") + jobType + "</JobType><Attachments>" + attachments +
           "</Attachments></JobInfo>";
}

} // namespace

TEST(ImportCam5, JobWithOffsetAndTeeth) {
    tempFolder t;
    const std::string job = pack(t, "my \"job\" 1.cam5zip",
                                 {{"Surface_A.stl", kTriangle},
                                  {"Surface_I.stl", kTriangle},
                                  {"Surface_F.stl", kTriangle},
                                  {"JobInfo.cam5", info("53", "Surface_A.stl\r\nSurface_I.stl\r\nSurface_F.stl")}});
    const programRun o = runProgram({CALVORA_EXE, "import", job, "--full-denture"});
    ASSERT_EQ(o.code, 0) << o.err;
    const std::string head = "loader: loaderCam5.so\nname: my \"job\" 1\nmodelfile: my \"job\" 1.3df\n"
                             "reffile: my \"job\" 1.cam5zip\nmodelpath: " + t.path + "\npoints: 3\ntriangles: 1\n"
                             "additional mesh: offset my \"job\" 1_2.3df 1 triangles\n"
                             "additional mesh: teeth my \"job\" 1_3.3df 1 triangles\nvisible: teeth\n";
    EXPECT_EQ(o.out.substr(0, head.size()), head) << o.out;
}

TEST(ImportCam5, ExitCodes) {
    tempFolder t;
    const std::string good = pack(t, "good.cam5zip", {{"Surface_A.stl", kTriangle}, {"JobInfo.cam5", info("33", "Surface_A.stl")}});
    const std::string three = pack(t, "three.cam5zip", {{"Surface_A.stl", kTriangle},
                                                        {"JobInfo.cam5", info("33", "Surface_A.stl")},
                                                        {".exitcode", "3"}});
    const std::string other = pack(t, "other.cam5zip", {{"Surface_A.stl", kTriangle}, {"JobInfo.cam5", info("12", "Surface_A.stl")}});
    struct row {
        std::vector<std::string> args;
        int code;
    };
    const row rows[] = {
        {{good, "--full-denture"}, 0},
        {{good}, 1},  // the switch is off
        {{three, "--full-denture"}, 1},
        {{other, "--full-denture"}, 1},
        {{t.at("missing.cam5zip"), "--full-denture"}, 1},
    };
    for (const row& r : rows) {
        std::vector<std::string> args = {CALVORA_EXE, "import"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const programRun o = runProgram(args);
        EXPECT_EQ(o.code, r.code) << r.args[0] << "\n" << o.err;
        if (r.code == 1) {
            EXPECT_EQ(o.out, "taken: no\n");
        }
    }
}
