#include "qxMill/lumetraLx.h"
#include <mutex>
#include "qx/binaryBuffer.h"
#include "qx/bytesMemo.h"
#include "qx/replaceFile.h"
#include "qx/xml.h"
#include "qxMill/headerKeys.h"
#include "qxMill/lumetra.h"

namespace qxmill {

namespace {

using node = qx::refPtr<qx::xmlNode>;

qx::refPtr<qx::xmlDocument> load(const qx::file& f) {
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->load(f);
    return doc;
}

// The viewer job file last read or written, kept with its bytes. A calculation reads and
// rewrites the same growing file for every job: reading it and comparing the bytes costs far less
// than parsing it anew.
class lastViewerFile {
public:
    // The document as the file holds it now, to read only.
    qx::refPtr<qx::xmlDocument> read(const qx::file& lx) {
        std::lock_guard<std::mutex> lock(mMutex);
        return current(lx);
    }
    // The document to change; it counts as unknown until save has written it.
    qx::refPtr<qx::xmlDocument> take(const qx::file& lx) {
        std::lock_guard<std::mutex> lock(mMutex);
        qx::refPtr<qx::xmlDocument> doc = current(lx);
        mKept.forget(lx.fullName());
        return doc;
    }
    void save(const qx::refPtr<qx::xmlDocument>& doc, const qx::file& lx) {
        std::lock_guard<std::mutex> lock(mMutex);
        mKept.forget(lx.fullName());
        qx::binaryBuffer bytes;
        doc->save(bytes, 1);
        // Whole or not at all: a failed rewrite must not cost the jobs the file already held.
        qx::replaceFile(lx, bytes.data(), bytes.size());
        mKept.keep(lx.fullName(), bytes.release(), doc);
    }

private:
    qx::refPtr<qx::xmlDocument> current(const qx::file& lx) {
        std::vector<unsigned char> bytes = lx.readBytes();
        if (auto doc = mKept.find(lx.fullName(), bytes.data(), bytes.size())) return doc;
        mKept.forget(lx.fullName());
        auto doc = qx::xmlDocument::createXmlDocument();
        try {
            doc->load(bytes.data(), bytes.size());
        } catch (const qx::exception& e) {
            throw qx::readFileException(lx.fullName(), &e);
        }
        mKept.keep(lx.fullName(), std::move(bytes), doc);
        return doc;
    }

    std::mutex mMutex;
    qx::bytesMemo<qx::string, qx::refPtr<qx::xmlDocument>> mKept{1};
};

lastViewerFile& viewerFiles() {
    static lastViewerFile files;
    return files;
}

qx::string header(const qx::configSet& h, const char16_t* key) {
    qx::string v;
    h.getValue(qx::string(key), v);
    return v;
}

void setProperty(const node& ncJob, const char16_t* name, const qx::string& text) {
    for (auto& p : ncJob->children(u"Property")) {
        qx::string n;
        if (p->getAttribute(u"name", n) && n == name) {
            p->setText(text);
            return;
        }
    }
    node p = ncJob->createChildNode(u"Property");
    p->setAttribute(u"name", name);
    p->setText(text);
}

void addJob(const node& ncJob, const qx::configSet& h, const qx::file& lx) {
    node jobs = ncJob->getFirstChildNode(u"Jobs");
    if (!jobs) jobs = ncJob->createChildNode(u"Jobs");
    node job = jobs->createChildNode(u"Job");
    job->setAttribute(u"name", header(h, u"*JOBID") + u": " + header(h, u"*MOD_NAME"));
    qx::string path = header(h, headerKeys::toolpathFile);
    qx::string url = path.empty() ? path : qx::file(path).relativeNameTo(qx::fsEntryName(lx.name().path()));
    job->setAttribute(u"url", url);
}

void addNcJob(const qx::refPtr<qx::xmlDocument>& doc, const qx::configSet& h, const qx::file& lx, int machineIndex) {
    qx::string name = header(h, u"*MOD_NAME");
    node ncJob = doc->createChildNode(u"NC-Job");
    ncJob->setAttribute(u"name", name);
    if (machineIndex >= 0) ncJob->setAttribute(u"machine", machineIndex);
    setProperty(ncJob, u"ncDefaultName", name);
    setProperty(ncJob, u"ncDefaultPath", header(h, headerKeys::ncFolder));
    addJob(ncJob, h, lx);
}

} // namespace

void writeLumetraLx(const qx::configSet& h, const qx::file& templateFile, const qx::file& lx) {
    auto doc = load(templateFile);
    for (auto& old : doc->children(u"NC-Job")) doc->removeNode(old);
    addNcJob(doc, h, lx, -1);
    viewerFiles().save(doc, lx);
}

void appendJobToLumetraLx(const qx::configSet& h, const qx::file& templateFile, const qx::file& lx, bool newJob,
                          int machineIndex) {
    if (!lx.exists()) {
        writeLumetraLx(h, templateFile, lx);
        return;
    }
    auto doc = viewerFiles().take(lx);
    auto ncJobs = doc->children(u"NC-Job");
    if (newJob || ncJobs.empty()) addNcJob(doc, h, lx, machineIndex);
    else addJob(ncJobs.back(), h, lx);
    viewerFiles().save(doc, lx);
}

void appendJobToLumetraLx(qx::configSet& h, const qx::file& templateFile, const qx::file& lx,
                          const std::function<bool(int existingJobs, qx::configSet& header)>& newJob,
                          int machineIndex) {
    qx::refPtr<qx::xmlDocument> doc;
    try {
        doc = viewerFiles().take(lx);
    } catch (const qx::fileNotFoundException&) {
        newJob(0, h);
        writeLumetraLx(h, templateFile, lx);
        return;
    }
    auto ncJobs = doc->children(u"NC-Job");
    if (newJob(static_cast<int>(ncJobs.size()), h) || ncJobs.empty()) addNcJob(doc, h, lx, machineIndex);
    else addJob(ncJobs.back(), h, lx);
    viewerFiles().save(doc, lx);
}

int getNrOfExistingJobsInLumetraLx(const qx::file& lx, const qx::string& name) {
    if (!lx.exists()) return 0;
    int n = 0;
    for (auto& j : viewerFiles().read(lx)->children(u"NC-Job")) {
        qx::string v;
        if (name.empty() || (j->getAttribute(u"name", v) && v == name)) ++n;
    }
    return n;
}

qx::string getLastNCJobNameInLumetraLx(const qx::file& lx) {
    if (!lx.exists()) return qx::string();
    auto jobs = viewerFiles().read(lx)->children(u"NC-Job");
    qx::string name;
    if (!jobs.empty()) jobs.back()->getAttribute(u"name", name);
    return name;
}

int appendMachineInLumetraLx(const qx::file& lx, const qx::file& machineFile) {
    auto doc = viewerFiles().take(lx);
    auto machines = doc->children(u"Machine");
    node m = doc->createChildNode(u"Machine");
    m->setAttribute(u"name", machineFile.name().name(qx::FN_NOEXT));
    m->setText(machineFile.fullName());
    viewerFiles().save(doc, lx);
    return static_cast<int>(machines.size());
}

void setMachineInLumetraLx(const qx::file& lx, const qx::file& machineFile) {
    auto doc = viewerFiles().take(lx);
    node m = doc->getFirstChildNode(u"Machine");
    if (!m) m = doc->createChildNode(u"Machine");
    m->setAttribute(u"name", machineFile.name().name(qx::FN_NOEXT));
    m->setText(machineFile.name().name());
    node mdf = doc->getFirstChildNode(u"Mdf");
    if (!mdf) mdf = doc->createChildNode(u"Mdf");
    mdf->setText(machineFile.name().path());
    viewerFiles().save(doc, lx);
}

bool getMdfByName(const qx::string& name, qx::file& out) {
    // The name comes from the post-processor's settings: one holding a folder would reach a
    // definition outside the machine folder.
    if (name.empty() || name.find(u'/') != qx::string::npos || name.find(u'\\') != qx::string::npos) return false;
    qx::file f(machineFolder(), name + u".mdf");
    if (!f.exists()) return false;
    out = f;
    return true;
}

} // namespace qxmill
