// The machining-order file of a run.
#include "ncOutput/machiningOrder.h"
#include "ncOutput/numberTexts.h"
#include "ncOutput/placeholders.h"
#include "ncOutput/wholeFiles.h"
#include "qx/system.h"
#include "qxGeo/scaleInfo3d.h"
#include "qxMill/postprocessorCall.h"

namespace ncout {

namespace {

using node = qx::refPtr<qx::xmlNode>;

void child(const node& parent, const char16_t* name, const qx::string& text) {
    parent->createChildNode(name)->setText(text);
}

// 2026/5/3: no leading zeros.
qx::string slashDate(const qx::date& d) {
    return intText(d.year()) + u"/" + intText(d.month()) + u"/" + intText(d.dayOfMonth());
}

// Types 1 to 4 index the table from zero, so 2 gives "cylinder"; a missing, unreadable or other
// type becomes "freeform".
qx::string geometryTypeText(const qxdental::iStockContext& s) {
    static const char16_t* const names[] = {u"disc", u"cylinder", u"box", u"extrusion"};
    qx::genericValue v;
    int type = 0;
    if (s.property(u"geometrytype", v) && v.getValue(type) && type >= 1 && type <= 4) return names[type - 1];
    return u"freeform";
}

// Only the x factor is reported; 1.0, no scaling, stands in when the property is missing or
// unreadable.
double shrinkage(const qxdental::iStockContext& s) {
    qx::genericValue v;
    qxGeo::scaleInfo3d scale;
    return s.property(u"stockscalefactor", v) && v.getValue(scale) ? scale.x() : 1.0;
}

// The ".ver" file's "ppVersion" (outside any section) in the output folder, else the
// post-processor file's date. Empty without a post-processor file.
qx::string postprocessorVersion(const runView& run, const qx::file& zva) {
    if (zva.empty()) return {};
    const qx::file ver(run.outputFolder, zva.name().name(qx::FN_NOEXT) + u".ver");
    if (ver.exists()) {
        qx::configStructure ini;
        qx::iniFileReader(ver).read(ini);
        qx::string version;
        // A ".ver" file without ppVersion is no error: control falls through to the date below.
        if (ini.value(qx::string(), u"ppVersion", version)) return version;
    }
    return slashDate(qx::timestamp::fromTimer(zva.lastModificationTime()).date());
}

void addStock(const node& root, const qxdental::iStockContext& s) {
    const node stock = root->createChildNode(u"stock");
    child(stock, u"slotname", s.propertyText(u"fixtureslotname"));
    child(stock, u"material", s.propertyText(u"materialname"));
    child(stock, u"type", geometryTypeText(s));
    child(stock, u"typename", s.propertyText(u"stocktypename"));
    child(stock, u"name", s.propertyText(u"stockname"));
    child(stock, u"stockextid", s.propertyText(u"stockexternalid"));
    child(stock, u"shrinkage", numText(shrinkage(s)));
}

// v starts as the fallback, which is what a caller gets for a key the header does not have.
double headerNumber(const qx::configSet& h, const char16_t* key, double fallback) {
    double v = fallback;
    h.getValue(key, v);
    return v;
}

// Writes one tool element per entry of firstToolHeaders. Name and dimensions come from that
// header, while length and work time are summed over the jobs by tool ID.
void addTools(const node& root, const std::vector<qxdental::calculatedJob>& jobs) {
    for (const toolHeader& t : firstToolHeaders(jobs)) {
        qx::string name;
        t.values.getValue(u"*WKZKOMMENTAR", name);
        const double radius = headerNumber(t.values, u"*FRRADIUS", 0);
        // The corner radius depends on the type: type 3 has its own value and uses the tool radius
        // if that is missing, type 1 is round over its full radius, and the rest get 0. Type 1
        // with radius 3 thus gives diameter 6 and corner radius 3.
        const double corner = t.type == 3 ? headerNumber(t.values, u"*FRBOGEN", radius) : t.type == 1 ? radius : 0.0;
        double tip = headerNumber(t.values, u"*TIP_LENGTH", 0);
        // A tip length that is missing or practically zero is replaced by the total tool length.
        if (qx::dblEq(tip, 0, 1e-4)) tip = headerNumber(t.values, u"*TOTAL_TOOL_LENGTH", 0);
        const g1Sums g1 = g1SumsOf(jobs, t.id);
        const node tool = root->createChildNode(u"tool");
        tool->setAttribute(u"id", t.id);
        child(tool, u"name", name);
        child(tool, u"diameter", numText(2 * radius));
        child(tool, u"cornerradius", numText(corner));
        child(tool, u"tiplength", numText(tip));
        child(tool, u"G1length", numText(qx::round1(g1.length)));
        child(tool, u"worktime", intText(g1.time.nallseconds()));
    }
}

} // namespace

// Builds the document in memory without saving it. Time and user are passed in, so the clock and
// the login name are not read here. The result is empty when the run has no stock, and callers
// must check for that before using it.
qx::refPtr<qx::xmlDocument> machiningOrderDocument(const runView& run, const qx::timestamp& now,
                                                   const qx::string& user) {
    const qxdental::iStockContext* first = run.firstStock();
    if (!first) return {};
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->setName(u"machiningorder");
    doc->setAttribute(u"version", u"1.0");
    child(doc, u"user", user);
    child(doc, u"date", slashDate(now.date()));
    // Like the date, the time has no leading zeros: 09:05:07 is written as 9:5:7.
    child(doc, u"time", intText(now.time().hour()) + u":" + intText(now.time().minute()) + u":" +
                            intText(now.time().second()));
    const node cam = doc->createChildNode(u"cam");
    child(cam, u"system", u"Calvora");
    qx::string appVersion;
    run.config().getValue(u"applicationversion", appVersion);
    child(cam, u"version", appVersion);

    qx::file zva;
    // The result of this call is not looked at; if zva stays empty, postprocessorVersion returns
    // an empty text and the element is still written.
    qxmill::postprocessorCall::getZvaFile(run.ppCallFile, zva);
    const node pp = doc->createChildNode(u"postprocessor");
    child(pp, u"file", zva.fullName());
    child(pp, u"version", postprocessorVersion(run, zva));

    // The fixture is taken from the first stock only, whereas each stock that is not null gets its
    // own element below.
    const node fixture = doc->createChildNode(u"fixture");
    child(fixture, u"type", first->propertyText(u"fixturename"));
    child(fixture, u"instance", first->propertyText(u"fixtureinstance"));
    for (const auto& s : run.stocks())
        if (s) addStock(doc, *s);
    addTools(doc, run.jobs());
    return doc;
}

// The NC index is taken out of the output name before the ending is added.
qx::file machiningOrderFile(const runView& run) {
    return qx::file(run.outputFolder, withoutNcIndex(run.outputName) + u".xml");
}

// Returns false when there is no stock to describe; in that case no file is written and an
// existing one is left alone.
bool writeMachiningOrder(const runView& run) {
    const auto doc = machiningOrderDocument(run, qx::timestamp::now(), qx::getUserName());
    if (!doc) return false;
    saveXml(doc, machiningOrderFile(run));
    return true;
}

} // namespace ncout
