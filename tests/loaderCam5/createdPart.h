// A part made by the loader's creation stage from one small surface, without the decryptor:
// the job description from a text, the 3DF file beside a container name in a folder of the
// test's own. The curve stage and the margin reader then run on it.
#pragma once
#include <string>
#include "cam5Job.h"
#include "qx/xml.h"

struct createdPart {
    tempFolder dir;  // the container's folder: the 3DF file and the margin point files
    qx::refPtr<qxdental::partLoaderCAM5> loader{new qxdental::partLoaderCAM5()};
    qx::refPtr<qx::xmlDocument> job = qx::xmlDocument::createXmlDocument();
    qx::file container;
    qx::refPtr<qxdental::part> part;
    qxdental::cam5LoadState state;

    // rest: the job description's elements after "JobType" and "Attachments".
    explicit createdPart(const std::string& rest, const std::string& containerName = "Job 1.cam5zip") {
        dir.write("unpacked/Surface_A.stl", stlOf(1));
        const std::string info = jobInfo("33", "Surface_A.stl", rest);
        job->load(info.data(), info.size());
        container = qx::file(u16(dir.at(containerName)));
        part = loader->createPart(job, qx::directory(u16(dir.at("unpacked"))), container, 0, nullptr);
        EXPECT_TRUE(part);
        state.jobType = 33;
    }

    void addCurves() { loader->addCurves(part, job, container, state, nullptr); }
    void marginFile(const std::string& name, const std::string& text) const { dir.write(name, text); }
};
