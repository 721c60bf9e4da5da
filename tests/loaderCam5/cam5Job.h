// CAM5 jobs for the loader tests: surfaces and a job description packed into a container by
// the decryptor stand-in at test time, a temporary folder of the test's own as $TMPDIR, and
// the stand-in's call log.
#pragma once
#include <stdlib.h>
#include <gtest/gtest.h>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include "../qxGeo/meshBytes.h"
#include "cam5Container.h"
#include "fakeLog.h"
#include "partLoaderCAM5.h"
#include "qx/process.h"
#include "tempFolder.h"

// Surfaces with 1, 2, 3 ... triangles, so a merged count tells which went in.
inline std::string stlOf(int triangles, float x0 = 0) {
    std::vector<meshbytes::tri> tris;
    for (int k = 0; k < triangles; ++k) {
        const float x = x0 + 2.0f * static_cast<float>(k);
        tris.push_back({x, 0, 0, x + 1, 0, 0, x, 1, 1});
    }
    return meshbytes::binaryStl(tris);
}

inline std::string jobInfo(const std::string& jobType, const std::string& attachments, const std::string& rest = "") {
    return "<?xml version=\"1.0\"?>\n<JobInfo>" +
           (jobType.empty() ? std::string() : "<JobType>" + jobType + "</JobType>") + "<Attachments>" +
           attachments + "</Attachments>" + rest + "</JobInfo>";
}

class cam5JobTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(jobs.path.empty());
        ASSERT_FALSE(tmp.path.empty());
        const char* old = std::getenv("TMPDIR");
        mOldTmp = old ? old : "";
        mHadTmp = old != nullptr;
        setenv("TMPDIR", tmp.path.c_str(), 1);
        setenv("CALVORA_FAKE_LOG", jobs.at("fake.log").c_str(), 1);
        loader->setProgramFolder(qx::directory(u16(FAKE_FOLDER)));
    }
    void TearDown() override {
        // Every road of the loader leaves the temporary folder as it found it.
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << "left in $TMPDIR: " << listing(tmp.path);
        if (mHadTmp) setenv("TMPDIR", mOldTmp.c_str(), 1);
        else unsetenv("TMPDIR");
        unsetenv("CALVORA_FAKE_LOG");
    }

    static std::string listing(const std::string& folder) {
        std::string s;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) s += e.path().string() + " ";
        return s;
    }

    // Packs the files through the stand-in's --pack into jobs/NAME; answers its full name.
    std::string pack(const std::string& name, const std::map<std::string, std::string>& files) {
        tempFolder staging;
        for (const auto& [file, bytes] : files) staging.write(file, bytes);
        const std::string out = jobs.at(name);
        qx::processHandle h;
        EXPECT_TRUE(qx::startProcess(u16(FAKE_DECRYPTOR), {u"--pack", staging.q(), u16(out)}, qx::SP_WAIT, &h,
                                     qx::directory()));
        int code = -1;
        EXPECT_TRUE(qx::getExitCodeProcess(h, &code) && code == 0) << "packing " << name;
        std::filesystem::remove(jobs.at("fake.log"));
        return out;
    }

    // A two-colour disc job and its sibling, packed beside each other; answers the disc's full name.
    std::string packSiblings(const std::string& name, const std::map<std::string, std::string>& files,
                             const std::map<std::string, std::string>& siblingFiles) {
        tempFolder disc, sibling;
        for (const auto& [file, bytes] : files) disc.write(file, bytes);
        for (const auto& [file, bytes] : siblingFiles) sibling.write(file, bytes);
        const std::string out = jobs.at(name);
        qx::processHandle h;
        EXPECT_TRUE(qx::startProcess(u16(FAKE_DECRYPTOR), {u"--pack", disc.q(), u16(out), sibling.q()}, qx::SP_WAIT,
                                     &h, qx::directory()));
        int code = -1;
        EXPECT_TRUE(qx::getExitCodeProcess(h, &code) && code == 0) << "packing " << name << " and its sibling";
        std::filesystem::remove(jobs.at("fake.log"));
        return out;
    }

    qx::refPtr<qxdental::part> load(const std::string& container, bool flag = true) {
        qxdental::loadOptions o;
        o.fullDentureHandling = flag;
        return loader->load(u16(container), o);
    }

    std::vector<calvora::fakeCall> calls() const { return calvora::readFakeLog(jobs.at("fake.log")); }

    tempFolder jobs;  // beside the containers go the 3DF files
    tempFolder tmp;   // $TMPDIR
    qx::refPtr<qxdental::partLoaderCAM5> loader{new qxdental::partLoaderCAM5()};

private:
    std::string mOldTmp;
    bool mHadTmp = false;
};
