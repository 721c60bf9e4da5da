/*
 * Builds and edits an XML job file from header values held in a configSet. Writing anew starts
 * from a template whose NC-Job nodes are dropped; appending loads the existing file and adds
 * either a whole NC-Job or one more Job inside the last NC-Job. Other functions count or name the
 * NC-Jobs and add or change Machine nodes in the same document. Changes are made on the document
 * in memory and reach the file only through the closing saveKeptXml call, so each editing path has
 * to end with it.
 */
#include "qxMill/lumetraLx.h"
#include "qx/keptXml.h"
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

qx::string header(const qx::configSet& h, const char16_t* key) {
    qx::string v;
    h.getValue(qx::string(key), v);
    return v;
}

// Sets the first Property that carries this name and stops there; when none matches, a new one is
// added, so repeated calls do not pile up entries.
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
    // The URL is made relative to the folder that holds lx, not to the current folder. An empty
    // path stays empty instead of being turned into a file name.
    qx::string url = path.empty() ? path : qx::file(path).relativeNameTo(qx::fsEntryName(lx.name().path()));
    job->setAttribute(u"url", url);
}

void addNcJob(const qx::refPtr<qx::xmlDocument>& doc, const qx::configSet& h, const qx::file& lx, int machineIndex) {
    qx::string name = header(h, u"*MOD_NAME");
    node ncJob = doc->createChildNode(u"NC-Job");
    ncJob->setAttribute(u"name", name);
    // Index 0 is a real value and is written; a negative one, such as the -1 from writeLumetraLx,
    // leaves the attribute out.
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
    qx::saveKeptXml(doc, lx);
}

void appendJobToLumetraLx(const qx::configSet& h, const qx::file& templateFile, const qx::file& lx, bool newJob,
                          int machineIndex) {
    if (!lx.exists()) {
        writeLumetraLx(h, templateFile, lx);
        return;
    }
    auto doc = qx::takeKeptXml(lx);
    auto ncJobs = doc->children(u"NC-Job");
    if (newJob || ncJobs.empty()) addNcJob(doc, h, lx, machineIndex);
    else addJob(ncJobs.back(), h, lx);
    qx::saveKeptXml(doc, lx);
}

void appendJobToLumetraLx(qx::configSet& h, const qx::file& templateFile, const qx::file& lx,
                          const std::function<bool(int existingJobs, qx::configSet& header)>& newJob,
                          int machineIndex) {
    qx::refPtr<qx::xmlDocument> doc;
    try {
        doc = qx::takeKeptXml(lx);
    } catch (const qx::fileNotFoundException&) {
        // The answer is dropped because a file written anew gets its NC-Job in any case. The call
        // must still come first: it may change h, which the next line reads.
        newJob(0, h);
        writeLumetraLx(h, templateFile, lx);
        return;
    }
    auto ncJobs = doc->children(u"NC-Job");
    // newJob stands left of the || so that it runs even with no NC-Job present, and its changes to
    // h are in place before either branch reads them. An empty list leads to addNcJob whatever the
    // answer, since back() needs an element.
    if (newJob(static_cast<int>(ncJobs.size()), h) || ncJobs.empty()) addNcJob(doc, h, lx, machineIndex);
    else addJob(ncJobs.back(), h, lx);
    qx::saveKeptXml(doc, lx);
}

int getNrOfExistingJobsInLumetraLx(const qx::file& lx, const qx::string& name) {
    if (!lx.exists()) return 0;
    int n = 0;
    for (auto& j : qx::readKeptXml(lx)->children(u"NC-Job")) {
        qx::string v;
        // An empty name counts every NC-Job, including those without a name attribute; otherwise
        // the match is exact.
        if (name.empty() || (j->getAttribute(u"name", v) && v == name)) ++n;
    }
    return n;
}

qx::string getLastNCJobNameInLumetraLx(const qx::file& lx) {
    if (!lx.exists()) return qx::string();
    auto jobs = qx::readKeptXml(lx)->children(u"NC-Job");
    qx::string name;
    if (!jobs.empty()) jobs.back()->getAttribute(u"name", name);
    return name;
}

int appendMachineInLumetraLx(const qx::file& lx, const qx::file& machineFile) {
    auto doc = qx::takeKeptXml(lx);
    // Fetched before the new Machine node is created; the size of this list is what the caller
    // gets back.
    auto machines = doc->children(u"Machine");
    node m = doc->createChildNode(u"Machine");
    m->setAttribute(u"name", machineFile.name().name(qx::FN_NOEXT));
    m->setText(machineFile.fullName());
    qx::saveKeptXml(doc, lx);
    return static_cast<int>(machines.size());
}

// Changes the first Machine, or creates it. Unlike appendMachineInLumetraLx, which stores the full
// path as text, this splits it: for /m/a.mdf the name is a, the text a.mdf, and the folder goes
// into Mdf.
void setMachineInLumetraLx(const qx::file& lx, const qx::file& machineFile) {
    auto doc = qx::takeKeptXml(lx);
    node m = doc->getFirstChildNode(u"Machine");
    if (!m) m = doc->createChildNode(u"Machine");
    m->setAttribute(u"name", machineFile.name().name(qx::FN_NOEXT));
    m->setText(machineFile.name().name());
    node mdf = doc->getFirstChildNode(u"Mdf");
    if (!mdf) mdf = doc->createChildNode(u"Mdf");
    mdf->setText(machineFile.name().path());
    qx::saveKeptXml(doc, lx);
}

bool getMdfByName(const qx::string& name, qx::file& out) {
    // The name comes from the post-processor's settings: one holding a folder would reach a
    // definition outside the machine folder.
    if (name.empty() || name.find(u'/') != qx::string::npos || name.find(u'\\') != qx::string::npos) return false;
    qx::file f(machineFolder(), name + u".mdf");
    if (!f.exists()) return false;
    // Assigned only once the file is known to exist, so out keeps its old value on false.
    out = f;
    return true;
}

} // namespace qxmill
