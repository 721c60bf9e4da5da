/*
 * Keeps the record of a calculation as an XML document with tables of fixture slots, blanks,
 * parts, tools, toolpaths and NC files. addToolpath finds or adds the slot, blank, part and tool
 * in turn, and the new toolpath refers to the last three by index. Between calls the document
 * lives in a progress file, so a caller makes an object, loads it, changes it and saves it. Later
 * results and failures are written as status attributes on the entries found again by job number
 * or by the same keys. At the end, close moves the progress file to its final name.
 */
#include "calcXml.h"
#include <atomic>
#include <climits>
#include <cmath>
#include <set>
#include "ncOutput/messages.h"
#include "qx/datetime.h"
#include "qx/heldWrites.h"
#include "qx/keptXml.h"
#include "qx/replaceFile.h"
#include "qx/system.h"

namespace travon {

namespace {

using node = qx::refPtr<qx::xmlNode>;

// Milliseconds between load attempts, shared by the whole process; atomic because it can be set
// while another thread is loading.
std::atomic<unsigned> retryPause{500};

qx::string intText(long long v) { return qx::toString(v); }
qx::string numText(double v) { return qx::toString(v); }

double numberProperty(const qx::genericValue* v) {
    double d = 0;
    if (v) v->getValue(d);
    return d;
}

// Holds the stock by reference, so a reader must not outlive the stock it was made for.
struct propertyReader {
    const qxdental::iStockContext& stock;
    qx::string text(const char16_t* name) const { return stock.propertyText(name); }
    double number(const char16_t* name) const {
        qx::genericValue v;
        return stock.getProperty(name, v) ? numberProperty(&v) : 0.0;
    }
    bool flag(const char16_t* name) const {
        qx::genericValue v;
        bool b = false;
        if (stock.getProperty(name, v)) v.getValue(b);
        return b;
    }
};

// A model property as text; empty without a model.
qx::string modelText(const qxdental::iModelContext* model, const char16_t* name) {
    return model ? model->propertyText(name) : qx::string();
}

// One "property" child per item of a set-valued stock property; empty values are skipped.
void addProperties(const node& parent, const char16_t* childName, const qxdental::iStockContext& stock,
                   const char16_t* property) {
    // The child is made before the property is read, so it is there, without entries, even when
    // the stock has no such set.
    node props = parent->createChildNode(childName);
    qx::genericValue v;
    if (!stock.getProperty(property, v)) return;
    const qx::genericSet* set = v.ptr<qx::genericSet>();
    if (!set) return;
    for (const auto& [name, value] : *set) {
        qx::string text;
        if (!value || !value->getValue(text) || text.empty()) continue;
        node p = props->createChildNode(u"property");
        p->setAttribute(u"name", name.string());
        p->setAttribute(u"val", text);
    }
}

qx::string attr(const node& n, const char16_t* name) {
    qx::string v;
    n->getAttribute(name, v);
    return v;
}

// An attribute as an integer; fallback when it is missing or not a whole number.
long long intAttr(const node& n, const char16_t* name, long long fallback) {
    qx::string v;
    if (!n->getAttribute(name, v)) return fallback;
    int out = 0;
    return qx::genericValue(v).getValue(out) ? out : fallback;
}

double dblAttr(const node& n, const char16_t* name) {
    double d = 0;
    qx::genericValue(attr(n, name)).getValue(d);
    return d;
}

// No collection, no members.
std::vector<node> childrenNamed(const node& parent, const char16_t* name) {
    return parent ? parent->children(name) : std::vector<node>();
}

// The first member that matches, and the count of non-matching members before it (the new
// member's index when none matches).
template <class Match>
std::pair<node, int> findMember(const node& collection, const char16_t* name, Match&& matches) {
    // The count serves as the index of a new member because these tables are only appended to:
    // with members 0, 1 and 2 and no match, the result is a null node and 3. Removing or
    // reordering members would break the stored references.
    int count = 0;
    for (auto& c : childrenNamed(collection, name)) {
        if (matches(c)) return {c, count};
        ++count;
    }
    return {node(), count};
}

// The keys of the members a toolpath refers to: a stock's fixture slot by its name, a slot's
// blank by the slot's index.
auto slotKey(const qx::string& slotName) {
    return [slotName](const node& n) { return attr(n, u"name") == slotName; };
}
auto blankKey(const qx::string& slotText) {
    return [slotText](const node& n) { return attr(n, u"fixtureslotindex") == slotText; };
}
// A model's part on a blank: its file relative to the output folder (in lower case), its name
// and the blank's index.
auto partKey(const qx::string& relPath, const qx::string& name, const qx::string& blankText) {
    // The copies are needed: markFailedPart keeps the returned function after the texts passed in
    // are gone. relPath must already be in lower case, since only the stored text is lowered here.
    return [=](const node& n) {
        return n->text().lower() == relPath && attr(n, u"name") == name && attr(n, u"blankindex") == blankText;
    };
}

// A part's text: the model's file relative to the output folder, in lower case.
qx::string relativeModelPath(const qxdental::iModelContext* model, const qx::directory& outputFolder) {
    const qx::string modelPath = modelText(model, u"modelpath");
    // An empty path stays empty and is not made relative, so a missing model and a model without a
    // file give the same text.
    return modelPath.empty() ? qx::string() : qx::file(modelPath).relativeNameTo(outputFolder.name()).lower();
}

void setStatistics(const node& tp, const qxmill::jobStatistics& s) {
    tp->setAttribute(u"G0Length", numText(s.G0Length()));
    tp->setAttribute(u"G0Time", durationText(s.G0Time(0.0)));
    tp->setAttribute(u"G1Length", numText(s.G1Length()));
    tp->setAttribute(u"G1Time", durationText(s.G1Time(qx::string())));
}

void setZeroStatistics(const node& tp) {
    tp->setAttribute(u"G0Length", u"0");
    // The text durationText gives for a duration of zero.
    tp->setAttribute(u"G0Time", u"0:0");
    tp->setAttribute(u"G1Length", u"0");
    tp->setAttribute(u"G1Time", u"0:0");
}

qx::string geometryTypeText(int t) {
    static const char16_t* const names[] = {u"disc", u"cylinder", u"box", u"extrusion"};
    // The types count from 1: 1 is "disc" and 4 is "extrusion", while 0, 5 or a negative number
    // gives "freeform".
    return t >= 1 && t <= 4 ? qx::string(names[t - 1]) : qx::string(u"freeform");
}

// Every magazine position that holds a tool; the tool's details only for a known tool (id > 0).
void addToolMagazine(const node& mag, const qxdental::iStockContext& stock) {
    mag->setAttribute(u"name", stock.magazineName());
    std::vector<int> positions;
    stock.magazinePositions(positions);
    for (int pos : positions) {
        bool present = true;
        int type = 0, id = 0;
        qx::string name;
        double radius = 0, length = 0, lifetime = 0;
        // A position whose entry cannot be read is passed over like an empty one.
        if (!stock.magazineEntry(pos, present, type, id, name, radius, length, lifetime) || !present) continue;
        node e = mag->createChildNode(u"magazineentry");
        e->setAttribute(u"pos", intText(pos));
        e->setAttribute(u"id", intText(id));
        if (id <= 0) continue;
        e->setAttribute(u"type", intText(type));
        e->setAttribute(u"name", name);
        e->setAttribute(u"radius", numText(radius));
        e->setAttribute(u"length", numText(length));
        e->setAttribute(u"lifetime", numText(lifetime));
    }
}

void describeBlank(const node& blank, const qxdental::iStockContext& stock) {
    const propertyReader p{stock};
    const std::pair<const char16_t*, const char16_t*> texts[] = {
        {u"name", u"stockname"},         {u"charge", u"stockcharge"},
        {u"externalid", u"stockexternalid"}, {u"typename", u"stocktypename"},
        {u"geotypename", u"geometrytypename"}, {u"materialname", u"materialname"},
    };
    for (auto& [a, prop] : texts) blank->setAttribute(a, p.text(prop));
    blank->setAttribute(u"height", numText(p.number(u"blankheight")));
    // The type comes as a number; one that no int holds (1e300, nan) is no known type, and its
    // conversion to int would be undefined.
    const double type = p.number(u"geometrytype");
    blank->setAttribute(u"geometrytype", geometryTypeText(std::fabs(type) < 1e9 ? static_cast<int>(type) : 0));
    const std::pair<const char16_t*, const char16_t*> numbers[] = {
        {u"nominalheight", u"nominalblankheight"}, {u"nominalwidth", u"nominalblankwidth"},
        {u"nominaldepth", u"nominalblankdepth"},   {u"nominalarea", u"nominalblankarea"},
    };
    for (auto& [a, prop] : numbers) blank->setAttribute(a, numText(p.number(prop)));
    blank->setAttribute(u"issinglestock", p.flag(u"issinglestock"));
    blank->setAttribute(u"isprefab", p.flag(u"isprefab"));
    blank->setAttribute(u"toolpathlengthfactor", numText(p.number(u"toolpathlengthfactor")));
    addProperties(blank, u"geoproperties", stock, u"geometryusersettings");
}

qx::string timestampWithoutSeconds() {
    qx::string t = qx::timestamp::now().toString();
    std::vector<qx::string> pieces;
    // Drops what follows the last colon, so "10:42:07" becomes "10:42"; a text without a colon is
    // returned unchanged.
    if (!t.splitAt(u':', pieces, true) || pieces.size() < 2) return t;
    qx::string out;
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (i) out += u':';
        out += pieces[i];
    }
    return out;
}

} // namespace

// Minutes are not carried into hours and seconds are not padded: 3725 seconds give "62:5". A
// negative duration gives "0:0".
qx::string durationText(const qx::timeduration& d) {
    long long minutes = d.nallminutes();
    long long seconds = d.nallseconds() % 60;
    if (minutes < 0 || seconds < 0) return u"0:0";
    return intText(minutes) + u":" + intText(seconds);
}

void calculationXml::setRetryPause(unsigned ms) { retryPause = ms; }

// Starts with an empty document and does not touch the disk; load must come before any change that
// should build on an earlier save.
calculationXml::calculationXml(const qx::directory& folder, const qx::string& outputName)
    : mProgress(folder, outputName + u".calcxml.progress"), mDoc(qx::xmlDocument::createXmlDocument()) {}

// The progress file's name without its last extension, in the same folder: "job7.calcxml.progress"
// becomes "job7.calcxml".
qx::file calculationXml::finalFile() const {
    return qx::file(qx::directory(mProgress.name().path()), mProgress.name().name(qx::FN_NOEXT));
}

// A missing progress file counts as success and leaves the empty document for the first toolpath
// to fill. After false the document must not be saved: it lacks the file's content and would
// replace it.
bool calculationXml::load(qx::iMessageTarget* target) {
    if (!mProgress.exists()) return true;
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            mDoc = qx::takeKeptXml(mProgress);
            return true;
        } catch (const qx::exception&) {
            // The pause follows the last attempt too, so with 500 ms a load that fails for good
            // holds the caller for at least 1.5 seconds.
            qx::sleep(retryPause.load());
        }
    }
    ncout::sendError(target, u"Msg_EReadCalcXml", u"Error reading calculation file [File]!",
                     {{u"File", mProgress.fullName()}});
    return false;
}

bool calculationXml::save(qx::iMessageTarget* target) {
    // Five attempts follow each other without a pause, and the error is sent only after the last
    // has failed.
    for (int attempt = 0; attempt < 5; ++attempt) {
        try {
            qx::saveKeptXml(mDoc, mProgress);
            return true;
        } catch (const qx::exception&) {
        }
    }
    ncout::sendError(target, u"Msg_EWriteCalcXml", u"Error writing calculation file [File]!",
                     {{u"File", mProgress.fullName()}});
    return false;
}

bool calculationXml::saveAndNotify(qx::iMessageTarget* target) {
    if (!save(target)) return false;
    // Code 0 announces the file in progress; close sends 1 for the finished file and 2 after an
    // abort.
    ncout::sendText(target, ncout::catCalcFile, 0, mProgress.fullName());
    return true;
}

// With create false a missing table gives a null node, which childrenNamed takes as empty, so a
// mere lookup adds no empty table to the document.
node calculationXml::collection(const char16_t* name, bool create) {
    node n = mDoc->getFirstChildNode(name, true);
    if (!n && create) n = mDoc->createChildNode(name);
    return n;
}

void calculationXml::addToolpath(const toolpathInfo& tp, const qxdental::iStockContext& stock,
                                 const qxdental::iModelContext* model, const qx::directory& outputFolder) {
    mDoc->setName(u"qxNCCalculationInfo");
    addCalculationHeader(stock);
    // The order matters: the blank is keyed by the slot's index and the part by the blank's. In a
    // new document the first toolpath gets 0 for all of them; another model in the same slot then
    // gets part 1 on blank 0.
    const int slotIndex = slotIndexFor(stock);
    const qx::string blankText = intText(blankIndexFor(stock, slotIndex));
    const int partIndex = partIndexFor(model, blankText, outputFolder);
    const int toolIndex = toolIndexFor(tp);

    // A toolpath is added on every call, without a search for an earlier one with the same job
    // number.
    node path = collection(u"toolpaths", true)->createChildNode(u"toolpath");
    path->setAttribute(u"id", qx::toString(static_cast<unsigned long long>(tp.jobNumber)));
    path->setAttribute(u"name", tp.jobName);
    path->setAttribute(u"blankindex", blankText);
    path->setAttribute(u"partindex", intText(partIndex));
    path->setAttribute(u"toolindex", intText(toolIndex));
    setStatistics(path, tp.statistics);
}

// The first toolpath's: who calculates, the machine, the tool magazine and the fixture.
void calculationXml::addCalculationHeader(const qxdental::iStockContext& stock) {
    const propertyReader p{stock};
    // Each of the four nodes is guarded by its own check, so later toolpaths leave them as the
    // first one wrote them, and a node that is missing is still added.
    if (!mDoc->getFirstChildNode(u"info", true)) {
        node info = mDoc->createChildNode(u"info");
        info->setAttribute(u"computer", qx::getComputerName());
        info->setAttribute(u"user", qx::getUserName());
        info->setAttribute(u"timestamp", timestampWithoutSeconds());
    }
    if (!mDoc->getFirstChildNode(u"machinetool", true)) {
        node m = mDoc->createChildNode(u"machinetool");
        m->setText(p.text(u"machinedef"));
        m->setAttribute(u"name", p.text(u"machinename"));
    }
    if (!mDoc->getFirstChildNode(u"toolmagazine", true)) addToolMagazine(mDoc->createChildNode(u"toolmagazine"), stock);
    if (!mDoc->getFirstChildNode(u"fixture", true)) {
        node f = mDoc->createChildNode(u"fixture");
        f->setAttribute(u"name", p.text(u"fixturename"));
        qx::string instance = p.text(u"fixtureinstance");
        if (!instance.empty()) f->setAttribute(u"instance", instance);
        addProperties(f, u"properties", stock, u"fixtureaddproperties");
    }
}

int calculationXml::slotIndexFor(const qxdental::iStockContext& stock) {
    const qx::string slotName = stock.propertyText(u"fixtureslotname");
    // The lookup already creates the table, so a new slot is appended to the same one that was
    // searched.
    auto [slot, slotIndex] = findMember(collection(u"fixtureslots", true), u"fixtureslot", slotKey(slotName));
    if (!slot) {
        slot = collection(u"fixtureslots", true)->createChildNode(u"fixtureslot");
        slot->setAttribute(u"index", intText(slotIndex));
        slot->setAttribute(u"name", slotName);
        addProperties(slot, u"properties", stock, u"fixtureslotproperties");
    }
    return slotIndex;
}

int calculationXml::blankIndexFor(const qxdental::iStockContext& stock, int slotIndex) {
    const qx::string slotText = intText(slotIndex);
    // The slot's index alone is the key, so a slot has one blank. It is described when it is
    // added, and later toolpaths leave that description as it is.
    auto [blank, blankIndex] = findMember(collection(u"blanks", true), u"blank", blankKey(slotText));
    if (!blank) {
        blank = collection(u"blanks", true)->createChildNode(u"blank");
        blank->setAttribute(u"index", intText(blankIndex));
        blank->setAttribute(u"fixtureslotindex", slotText);
        describeBlank(blank, stock);
    }
    return blankIndex;
}

int calculationXml::partIndexFor(const qxdental::iModelContext* model, const qx::string& blankText,
                              const qx::directory& outputFolder) {
    // Without a model both path and name are empty, so such toolpaths on one blank share one part.
    // The same model on two blanks makes two parts, because the blank's index belongs to the key.
    const qx::string relPath = relativeModelPath(model, outputFolder);
    auto [part, partIndex] =
        findMember(collection(u"parts", true), u"part", partKey(relPath, modelText(model, u"name"), blankText));
    if (!part) {
        part = collection(u"parts", true)->createChildNode(u"part");
        // This text and the name and blankindex attributes below are what partKey compares; a
        // change to how they are written must be made there too.
        part->setText(relPath);
        part->setAttribute(u"index", intText(partIndex));
        part->setAttribute(u"blankindex", blankText);
        for (const char16_t* name : {u"blankSlotIndex", u"name", u"tagId", u"implantNames", u"elementtype",
                                     u"constructiontype", u"usertype", u"nelements", u"strategyname",
                                     u"strategycomment1", u"strategycomment2"})
            part->setAttribute(name, modelText(model, name));
        qx::genericValue used;
        part->setAttribute(u"usedarea", numText(model && model->getProperty(u"usedarea", used) ? numberProperty(&used) : 0.0));
    }
    return partIndex;
}

int calculationXml::toolIndexFor(const toolpathInfo& tp) {
    // The radius has been through text, hence the tolerance of 0.0001. LLONG_MIN lies outside the
    // range of int, so a tool without an id or type matches no toolpath. The length is not
    // compared: a tool that differs only in length shares the existing entry.
    auto [tool, toolIndex] = findMember(collection(u"tools", true), u"tool", [&](const node& n) {
        return attr(n, u"name") == tp.toolName && intAttr(n, u"id", LLONG_MIN) == tp.toolId &&
               qx::dblEq(dblAttr(n, u"radius"), tp.toolRadius, 0.0001) && intAttr(n, u"type", LLONG_MIN) == tp.toolType;
    });
    if (!tool) {
        tool = collection(u"tools", true)->createChildNode(u"tool");
        tool->setAttribute(u"index", intText(toolIndex));
        tool->setAttribute(u"id", intText(tp.toolId));
        tool->setAttribute(u"type", intText(tp.toolType));
        tool->setAttribute(u"name", tp.toolName);
        tool->setAttribute(u"radius", numText(tp.toolRadius));
        tool->setAttribute(u"length", numText(tp.toolLength));
    }
    return toolIndex;
}

void calculationXml::markFailedPart(const qxdental::iModelContext* model, const qxdental::iStockContext& stock) {
    // The stock's blank and the model's part on it as addToolpath keyed them: the blank through
    // the stock's fixture slot, the part by its file too. Names need not differ (two discs of one
    // kind in two slots, two crowns of one name): by names alone, another slot's blank or another
    // model's part would be marked.
    long long blankIndex = -1;
    // The lookups here pass create as false, so marking a failure adds no slots, blanks or parts.
    auto [slot, slotIndex] =
        findMember(collection(u"fixtureslots", false), u"fixtureslot", slotKey(stock.propertyText(u"fixtureslotname")));
    if (slot) {
        // The position found serves as the key, since slotIndexFor stored that same number as the
        // slot's index.
        auto [blank, before] = findMember(collection(u"blanks", false), u"blank", blankKey(intText(slotIndex)));
        if (blank) blankIndex = intAttr(blank, u"index", blankIndex);
    }
    const auto isPart = partKey(relativeModelPath(model, qx::directory(mProgress.name().path())),
                                modelText(model, u"name"), intText(blankIndex));
    // Stays -1 when no part matches. No toolpath written by addToolpath has that index, so none is
    // then marked.
    long long partIndex = -1;
    for (auto& p : childrenNamed(collection(u"parts", false), u"part")) {
        if (partIndex >= 0) break;
        if (isPart(p)) {
            partIndex = intAttr(p, u"index", partIndex);
            p->setAttribute(u"status", u"failed_calc");
        }
    }
    std::set<qx::string> ncFiles;
    for (auto& tp : childrenNamed(collection(u"toolpaths", false), u"toolpath")) {
        // The fallback must not be -1: a toolpath without a part index, such as a final work step,
        // would then count as failed whenever no part was found.
        if (intAttr(tp, u"partindex", LLONG_MIN) != partIndex) continue;
        tp->setAttribute(u"status", u"failed_calc");
        setZeroStatistics(tp);
        // The text of a toolpath names its NC file. The names are gathered in a set, as several
        // toolpaths can share one file, and the matching file entries are marked below.
        if (!tp->text().empty()) ncFiles.insert(tp->text());
    }
    for (auto& nc : childrenNamed(collection(u"ncfiles", false), u"ncfile"))
        if (ncFiles.count(nc->text())) nc->setAttribute(u"status", u"failed_calc");
}

bool calculationXml::jobResult(int jobNumber, bool headerRead, const qxmill::jobStatistics& statistics) {
    bool changed = false;
    for (auto& tp : childrenNamed(collection(u"toolpaths", false), u"toolpath")) {
        long long id = intAttr(tp, u"id", -1);
        // A lower job number still without a status was passed over: when job 3 reports and job 2
        // has none, job 2 becomes "skipped", while a job 1 marked "calcok" or "failed_calc" keeps
        // its mark.
        if (id < jobNumber && !tp->hasAttribute(u"status")) {
            tp->setAttribute(u"status", u"skipped");
            setZeroStatistics(tp);
            changed = true;
        } else if (id == jobNumber) {
            // Set without regard to an earlier status, so a job marked as skipped is put right
            // when its own result arrives.
            tp->setAttribute(u"status", u"calcok");
            setStatistics(tp, statistics);
            // Without a readable header the toolpath's NC reference is emptied; endWithNcFiles
            // fills it in again for toolpaths marked "calcok".
            if (!headerRead) tp->setText(qx::string());
            changed = true;
        }
    }
    // False when no toolpath was touched, so the caller can tell that there is nothing to save.
    return changed;
}

void calculationXml::endWithNcFiles(const qx::string& ncRef) {
    // The calculated toolpaths are the ones marked "calcok".
    for (auto& tp : childrenNamed(collection(u"toolpaths", false), u"toolpath"))
        if (attr(tp, u"status") == u"calcok") tp->setText(ncRef);
    collection(u"ncfiles", true)->createChildNode(u"ncfile")->setText(ncRef);
}

void calculationXml::endWithoutNcFiles(const qx::string& ncRef) {
    for (auto& tp : childrenNamed(collection(u"toolpaths", false), u"toolpath"))
        if (attr(tp, u"status") == u"failed_calc") tp->setText(ncRef);
    // The whole table is removed, not only its entries; a later collection call with create true
    // would start a new one.
    if (node nc = collection(u"ncfiles", false)) mDoc->removeNode(nc);
}

void calculationXml::addFinalWorkStep(const qx::string& label, const qx::string& ncRef) {
    // Carries no job number, status or blank, part and tool index, only a label and its NC file.
    node tp = collection(u"toolpaths", true)->createChildNode(u"toolpath");
    tp->setAttribute(u"name", label);
    tp->setText(ncRef);
    collection(u"ncfiles", true)->createChildNode(u"ncfile")->setText(ncRef);
}

namespace {

// Moved as every output is written: whole, in the folder held from its check. False when there
// was no progress file to move, or it could not be written.
bool moveProgress(const qx::file& progress, const qx::file& finalName) {
    try {
        // The content is copied and the progress file removed only after the final file has been
        // written, so a failure in between leaves the progress file in place.
        const std::vector<unsigned char> bytes = progress.readBytes();
        qx::replaceFile(finalName, bytes.data(), bytes.size());
    } catch (const qx::exception&) {
        return false;
    }
    qx::removeRegularFile(progress);
    return true;
}

} // namespace

void calculationXml::close(const qx::directory& folder, const qx::string& outputName, bool aborted,
                           qx::iMessageTarget* target) {
    // Made only for the two file names; the document is not loaded, since the file is moved byte
    // for byte.
    calculationXml x(folder, outputName);
    qx::file progress = x.progressFile();
    qx::file finalName = x.finalFile();
    // Only a file this calculation wrote is announced, never one an earlier calculation left.
    // Over an earlier one, it keeps that file's mode and owner, as every file rewritten here does.
    const bool moved = progress.exists() && moveProgress(progress, finalName);
    // An abort is announced with code 2 whether or not a file was moved. Without an abort, a
    // missing progress file or a failed move sends no notice.
    if (aborted) ncout::sendText(target, ncout::catCalcFile, 2, finalName.fullName());
    else if (moved && finalName.exists()) ncout::sendText(target, ncout::catCalcFile, 1, finalName.fullName());
}

} // namespace travon
