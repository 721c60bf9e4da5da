// The NC information file of a run and the part event script per part.
#include "ncOutput/ncInformation.h"
#include <set>
#include "ncOutput/infoFiles.h"
#include "ncOutput/numberTexts.h"
#include "ncOutput/partScripts.h"
#include "ncOutput/wholeFiles.h"
#include "qx/system.h"
#include "qxGeo/scaleInfo3d.h"
#include "qxappBase/overlayScript.h"

namespace ncout {

namespace {

using node = qx::refPtr<qx::xmlNode>;

void child(const node& parent, const char16_t* name, const qx::string& text) {
    parent->createChildNode(name)->setText(text);
}

qx::string twoDigits(int v) { return qx::string::sformat(u"%02d", v); }

qx::string scaleText(const qxdental::iStockContext& s) {
    qx::genericValue v;
    qxGeo::scaleInfo3d scale;
    // Starts afresh, as a failed read might have left scale half filled.
    if (!(s.property(u"stockscalefactor", v) && v.getValue(scale))) scale = qxGeo::scaleInfo3d();
    const qx::string x = fixedText(scaleCode(scale.x()), 4);
    // The factors are compared, not their codes, so a script that maps two different factors to
    // one code still gets both written.
    if (qx::dblEq(scale.x(), scale.z(), 1e-12)) return x;
    return x + u"," + fixedText(scaleCode(scale.z()), 4);
}

// The fixture element is left out without a fixture name, and its instance when empty; the blank
// element is always written.
void addFixtureAndBlank(const node& root, const qxdental::iStockContext& s) {
    const qx::string fixtureName = s.propertyText(u"fixturename");
    if (!fixtureName.empty()) {
        const node fixture = root->createChildNode(u"fixture");
        child(fixture, u"name", fixtureName);
        const qx::string instance = s.propertyText(u"fixtureinstance");
        if (!instance.empty()) child(fixture, u"instance", instance);
    }
    const node blank = root->createChildNode(u"blank");
    child(blank, u"name", s.stockName());
    child(blank, u"scalefactor", scaleText(s));
    child(blank, u"type", s.propertyText(u"stocktypename"));
    child(blank, u"material", s.propertyText(u"materialname"));
}

// Writes no statistic element when no tool change is counted, which is so for a run without jobs
// or with tool ID 0 throughout.
void addStatistic(const node& root, const runView& run) {
    const int changes = countToolChanges(run.jobs());
    if (changes == 0) return;
    double g0Length = 0, g1Length = 0;
    qx::timeduration g0, g1;
    for (const auto& j : run.jobs()) {
        g0Length += j.statistics.G0Length();
        g1Length += j.statistics.G1Length();
        g1 += j.statistics.G1Time(qx::string());
        g0 += j.statistics.G0Time(0.0);
    }
    // Made of the same parts as millingMinutes but not rounded up to minutes. G0 of 60 s, G1 of
    // 600 s, two changes of 15 s and 30 s added give 720 s, that is 12 minutes.
    const qx::timeduration total = g0 + g1 +
                                   qx::timeduration::fromSeconds(changes * secondsSetting(run.config(), u"timetc")) +
                                   qx::timeduration::fromSeconds(secondsSetting(run.config(), u"timeadd"));
    const node stat = root->createChildNode(u"statistic");
    child(stat, u"toolchanges", intText(changes));
    child(stat, u"G0Length", fixedText(g0Length, 1));
    child(stat, u"G1Length", fixedText(g1Length, 1));
    child(stat, u"G0Time", minutesSeconds(g0));
    child(stat, u"G1Time", minutesSeconds(g1));
    child(stat, u"TotalTime", minutesSeconds(total));
}

// Type 4 has no name of its own and ends up as "unknown", like any number not listed.
qx::string toolTypeText(int type) {
    switch (type) {
    case 1: return u"ballmill";
    case 2: return u"endmill";
    case 3: return u"bullnose";
    case 5: return u"drilltool";
    default: return u"unknown";
    }
}

// The tools element is written even when no tool follows. Each tool is described by its first
// header, with the G1 sums taken over the jobs that use it.
void addTools(const node& root, const std::vector<qxdental::calculatedJob>& jobs) {
    const node tools = root->createChildNode(u"tools");
    for (const toolHeader& t : firstToolHeaders(jobs)) {
        qx::string name;
        t.values.getValue(u"*WKZKOMMENTAR", name);
        double radius = 0;
        t.values.getValue(u"*FRRADIUS", radius);
        const node tool = tools->createChildNode(u"tool");
        child(tool, u"id", intText(t.id));
        child(tool, u"type", toolTypeText(t.type));
        child(tool, u"name", name);
        child(tool, u"diameter", numText(2 * radius));
        const g1Sums g1 = g1SumsOf(jobs, t.id);
        // A tool without G1 movement gets neither G1 element. As this skips the rest of the loop
        // body, anything that each tool needs must be written above it.
        if (qx::dblEq(g1.length, 0, 1e-12)) continue;
        child(tool, u"G1Length", numText(qx::round1(g1.length)));
        child(tool, u"G1Time", minutesSeconds(g1.time));
    }
}

// Each read starts from an empty text, so a missing property never repeats the previous part's.
void addParts(const node& root, const std::vector<qxdental::calculatedJob>& jobs) {
    // Element name first, property name second; they differ for the file name and the folder. The
    // order here is the order in the file.
    static const std::pair<const char16_t*, const char16_t*> fields[] = {
        {u"name", u"name"},
        {u"tagId", u"tagId"},
        {u"filename", u"modelName"},
        {u"filefolder", u"modelPath"},
        {u"elementtype", u"elementtype"},
        {u"constructiontype", u"constructiontype"},
        {u"strategyname", u"strategyname"},
        {u"strategycomment1", u"strategycomment1"},
        {u"strategycomment2", u"strategycomment2"},
    };
    const node parts = root->createChildNode(u"parts");
    std::set<const qxdental::iModelContext*> seen;
    for (const auto& job : jobs) {
        const qxdental::iModelContext* m = job.model.get();
        // Several jobs may share a model: the first one writes the part, the others are skipped,
        // as are jobs without a model.
        if (!m || !seen.insert(m).second) continue;
        const node part = parts->createChildNode(u"part");
        for (const auto& [element, property] : fields) child(part, element, m->propertyText(property));
    }
}

} // namespace

// Lets an overlay script turn the factor into a code. If the call fails or its result is not a
// number, the factor itself is returned, so callers always have a value to print.
double scaleCode(double factor) {
    qx::genericValue result;
    double code = 0;
    if (qxAppBase::callOverlayScript(u"scaleFactorToScaleCode", {qx::genericValue(factor)}, result, false) &&
        result.getValue(code))
        return code;
    return factor;
}

// Adds its elements below a root supplied by the caller and saves nothing. Without a stock the
// fixture and blank elements are missing, but the statistic, tools and parts are still handled.
void collectNcInfoData(const runView& run, const qx::refPtr<qx::xmlNode>& root, const qx::timestamp& now,
                       const qx::string& user) {
    const node file = root->createChildNode(u"file");
    const qx::date& d = now.date();
    // Month and day are padded here, 2026/05/03, unlike in the machining order.
    child(file, u"date", qx::string::sformat(u"%04d", d.year()) + u"/" + twoDigits(d.month()) + u"/" +
                             twoDigits(d.dayOfMonth()));
    child(file, u"time", twoDigits(now.time().hour()) + u":" + twoDigits(now.time().minute()));
    child(file, u"user", user);
    if (const qxdental::iStockContext* s = run.firstStock()) addFixtureAndBlank(root, *s);
    addStatistic(root, run);
    addTools(root, run.jobs());
    addParts(root, run.jobs());
}

// Saves the information file first and then runs the part scripts on the same document in memory.
// The file is written whether or not scripts are configured.
void writeNcInfoAndRunPartScripts(const runView& run, qx::iMessageTarget* target) {
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->setName(u"qxNcInfo");
    collectNcInfoData(run, doc, qx::timestamp::now(), qx::getUserName());
    saveXml(doc, qx::file(run.outputFolder, run.outputName + u".xml"));

    qx::string script, basePath;
    // Both the script and the base path must be configured; if either is missing, the run ends
    // here without a message.
    if (!run.config().getValue(u"partnceventscript", script)) return;
    if (!run.config().getValue(u"appconfigLoadPath", basePath)) return;
    qx::string extension;
    run.base.getLumetraPPOutputExtension(extension, nullptr);
    // The dot is added only along with an extension: "job" with "nc" gives "job.nc", and with none
    // it stays "job".
    const qx::file ncFile(run.outputFolder, extension.empty() ? run.outputName : qx::string(run.outputName + u"." + extension));
    runPartScripts(*doc, script, basePath, ncFile, target, true);
}

} // namespace ncout
