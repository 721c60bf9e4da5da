// "ncmerger.cfg": the merger's machine, offset, blank size and merged file, then the NC files
// of the jobs, merged pairs of "Rofi" jobs first.
#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>
#include "ncOutput/messages.h"
#include "qx/config.h"
#include "qx/replaceFile.h"
#include "singleJobExtractor.h"

namespace travon {

namespace {

struct pair {
    const spindleRecord* first = nullptr;
    const spindleRecord* second = nullptr; // none yet: a free second place
};

// The stream's default floating format with five significant digits, in the classic locale:
// a host's global locale would give the merger "12.346" for 12346 and "98,5" for 98.5.
std::string numberText(double v) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(5);
    s << v;
    return s.str();
}

// 0 for a property the host does not give, and for one that is no finite number ("nan",
// "inf"): the merger would get that text as the blank's size.
double stockNumber(const qxdental::iStockContext& stock, const char16_t* name) {
    qx::genericValue v;
    double d = 0;
    if (!stock.getProperty(name, v) || !v.getValue(d) || !std::isfinite(d)) return 0;
    return d;
}

bool breaksLines(const qx::string& s) { return s.find(u'\n') != qx::string::npos || s.find(u'\r') != qx::string::npos; }

void addLine(std::string& out, const std::string& text) {
    out += text;
    out += '\n';
}

struct blankSize {
    double width, height, depth;
};

// The nominal size, width and depth swapped for a blank aligned to the back or the front.
blankSize blankSizeOf(const qxdental::iStockContext& stock) {
    blankSize b{stockNumber(stock, u"nominalblankwidth"), stockNumber(stock, u"nominalblankheight"),
                stockNumber(stock, u"nominalblankdepth")};
    qx::string alignment = u"unspec";
    qx::genericValue v;
    if (stock.getProperty(u"mainstockalignment", v)) v.getValue(alignment);
    alignment = alignment.lower();
    if (alignment == u"back" || alignment == u"front") std::swap(b.width, b.depth);
    return b;
}

// Rofi jobs pair up per fixture slot: a job takes the first free second place of its slot,
// else starts a pair of its own. The other jobs go to unmerged.
std::vector<pair> pairRofiJobs(const std::map<int, spindleRecord>& records, std::vector<const spindleRecord*>& unmerged) {
    std::vector<pair> pairs;
    for (const auto& entry : records) {
        const spindleRecord& r = entry.second;
        if (r.cycleType != u"Rofi") {
            unmerged.push_back(&r);
            continue;
        }
        auto it = std::find_if(pairs.begin(), pairs.end(), [&](const pair& p) {
            return !p.second && p.first->fixtureSlotName == r.fixtureSlotName;
        });
        if (it != pairs.end()) it->second = &r;
        else pairs.push_back({&r, nullptr});
    }
    return pairs;
}

// The pairs that can be merged; the others, with a message why, go to unmerged.
void addPairs(std::string& out, const std::vector<pair>& pairs, std::vector<const spindleRecord*>& unmerged,
              qx::iMessageTarget* target) {
    for (const pair& p : pairs) {
        if (!p.second) {
            ncout::sendError(target, u"Msg_TravonError_TwoRofi",
                             u"There should be exactly 2 Rofi Jobs but [RofiNumber] found. Files will be added without merge.",
                             {{u"RofiNumber", u"1"}});
            unmerged.push_back(p.first);
            continue;
        }
        const bool axesOk = p.first->axis.dot(p.second->axis) < 0;
        if (!axesOk)
            ncout::sendError(target, u"Msg_TravonError_IncorrectSpindleAxis",
                             u"Spindle axes for merged NC files have incorrect directions. Files will be added without merge.");
        // Written so that a setting that is no number (nan) counts as different.
        const float difference = std::fabs(p.first->horizontalSetting - p.second->horizontalSetting);
        if (!(difference <= 1.1920929e-07f)) {
            ncout::sendError(target, u"Msg_TravonError_HORIZUSTEL_Difference",
                             u"*HORIZUSTEL arguments for merged NC files are not equal. Files will be added without merge.");
            unmerged.push_back(p.first);
            unmerged.push_back(p.second);
            continue;
        }
        if (!axesOk) {
            unmerged.push_back(p.first);
            unmerged.push_back(p.second);
            continue;
        }
        addLine(out, p.first->ncFile.fullName().toUtf8());
        addLine(out, "MERGE_WITH");
        addLine(out, p.second->ncFile.fullName().toUtf8());
    }
}

} // namespace

bool singleJobExtractor::writeMergerConfig(const qx::file& configFile) {
    if (!mStock) {
        ncout::sendError(mTarget, u"Msg_TravonError_NoContext", u"NC files merging failed. No context");
        return false;
    }
    if (mRecords.empty()) {
        ncout::sendError(mTarget, u"Msg_TravonError_NoJobs", u"NC files merging failed. No jobs found");
        return false;
    }
    const blankSize blank = blankSizeOf(*mStock);
    double offset = 0;
    if (!readMergeOffset(offset)) return false;
    std::vector<const spindleRecord*> unmerged;
    const std::vector<pair> pairs = pairRofiJobs(mRecords, unmerged);

    // A line break in a text would add lines the merger reads as files.
    const qx::string merged = resultNcFile().fullName();
    if (breaksLines(mMachineName) || breaksLines(merged)) return false;
    for (const auto& entry : mRecords)
        if (breaksLines(entry.second.ncFile.fullName())) return false;

    std::string out;
    for (const std::string& text : {mMachineName.toUtf8(), numberText(offset), numberText(blank.width),
                                    numberText(blank.depth), numberText(blank.height), merged.toUtf8()})
        addLine(out, text);
    addPairs(out, pairs, unmerged, mTarget);
    for (const spindleRecord* r : unmerged) addLine(out, r->ncFile.fullName().toUtf8());
    try {
        qx::replaceFile(configFile, out.data(), out.size());
    } catch (const qx::writeFileException&) {
        return false;
    }
    mMergerConfig = configFile;
    return true;
}

bool singleJobExtractor::readMergeOffset(double& offset) const {
    // Without a post-processor folder there are no rules (never the current folder's).
    const qx::file rules = mPostprocessorFolder.empty() ? qx::file() : qx::file(mPostprocessorFolder, u"travon.cfg");
    if (rules.empty() || !rules.exists() || !rules.isReadable()) return true;
    qx::configStructure s;
    qx::cfgFileReader(rules).read(s);
    if (s.sectionCount() != 1) {
        ncout::sendError(mTarget, u"Msg_TravonError_MergeRules",
                         u"NC merger rules file [FileName] must hold exactly one section.",
                         {{u"FileName", rules.fullName()}});
        return false;
    }
    // A value that is no finite number converts no better than text: the merger would get
    // "nan" or "inf" as its offset.
    if (!s.section(0).getValue(u"*OFFSET", offset) || !std::isfinite(offset)) offset = 0;
    return true;
}

} // namespace travon
