// The values the info templates are filled with.
#include <algorithm>
#include <map>
#include <set>
#include "ncOutput/infoFiles.h"
#include "ncOutput/numberTexts.h"
#include "qxMill/postprocessorCall.h"

namespace ncout {

namespace {

using jobList = std::vector<qxdental::calculatedJob>;

qx::timeduration jobTime(const qxdental::calculatedJob& j) {
    return j.statistics.G1Time(qx::string()) + j.statistics.G0Time(0.0);
}

// The fallback serves both a missing property and one that does not convert to a number.
double stockNumber(const qxdental::iStockContext& s, const char16_t* name, double fallback) {
    qx::genericValue v;
    double d = fallback;
    if (s.property(name, v) && v.getValue(d)) return d;
    return fallback;
}

// The first stock's value when every stock gives the same, else the empty value.
template <class T, class F>
T common(const std::vector<const qxdental::iStockContext*>& stocks, F&& valueOf) {
    // No stocks and differing stocks look the same to the caller: an empty text, or 0 for a
    // number.
    if (stocks.empty()) return T();
    const T first = valueOf(*stocks.front());
    for (const auto* s : stocks)
        if (!(valueOf(*s) == first)) return T();
    return first;
}

// Zero means "no common value" here and leaves the placeholder empty instead of showing 0.
qx::string blankText(double v) { return v == 0.0 ? qx::string() : numText(v); }

} // namespace

// Counts the changes of tool from job to job, not the different tools: the IDs 3, 3, 5, 3 give 3.
// The first tool counts as a change too, because previous starts at 0; for the same reason leading
// jobs with ID 0 add nothing.
int countToolChanges(const jobList& jobs) {
    int changes = 0, previous = 0;
    for (const auto& j : jobs) {
        if (j.statistics.toolID() == previous) continue;
        ++changes;
        previous = j.statistics.toolID();
    }
    return changes;
}

// Adds the time of the jobs, one toolChangeSeconds per counted change and addedSeconds once, then
// rounds up to whole minutes. Jobs of 9 min 1 s with two changes of 30 s make 10 min 1 s, so the
// result is 11; exactly 10 min stays 10.
long long millingMinutes(const jobList& jobs, long long toolChangeSeconds, long long addedSeconds) {
    qx::timeduration sum;
    for (const auto& j : jobs) sum += jobTime(j);
    const int changes = countToolChanges(jobs);
    if (changes != 0) sum += qx::timeduration::fromSeconds(changes * toolChangeSeconds);
    sum += qx::timeduration::fromSeconds(addedSeconds);
    return sum.nallminutes() + (sum.seconds() != 0 ? 1 : 0);
}

// Merges the jobs into one record per tool ID, and the map makes the result ascend by ID, whatever
// the order of the jobs. Times and lengths are summed over all jobs of the tool, while comment and
// length of the tool come from the first job that uses it.
std::vector<toolRecord> collectTools(const jobList& jobs) {
    std::map<int, toolRecord> byId;
    for (const auto& j : jobs) {
        const int id = j.statistics.toolID();
        auto [it, added] = byId.try_emplace(id);
        toolRecord& t = it->second;
        if (added) {
            t.id = id;
            qx::configSet header;
            // If this header cannot be read, later jobs of the tool do not try again: comment and
            // length keep their initial values, and the sums still grow.
            if (readJobHeader(j, header)) {
                header.getValue(u"*WKZKOMMENTAR", t.comment);
                header.getValue(u"*TOTAL_TOOL_LENGTH", t.length);
            }
        }
        t.g0Time += j.statistics.G0Time(0.0);
        t.g1Time += j.statistics.G1Time(qx::string());
        t.g0Length += j.statistics.G0Length();
        t.g1Length += j.statistics.G1Length();
    }
    std::vector<toolRecord> out;
    out.reserve(byId.size());
    for (auto& [id, t] : byId) out.push_back(std::move(t));
    return out;
}

// Gives one record per model, in the order of first use. Models are told apart by address, so two
// models with the same name both appear; jobs without a model are skipped.
std::vector<partRecord> collectParts(const jobList& jobs) {
    std::set<const qxdental::iModelContext*> seen;
    std::vector<partRecord> out;
    for (const auto& j : jobs) {
        const qxdental::iModelContext* m = j.model.get();
        if (!m || !seen.insert(m).second) continue;
        out.push_back({m->propertyText(u"name"), m->propertyText(u"strategyname"), m->propertyText(u"strategycomment1"),
                       m->propertyText(u"strategycomment2")});
    }
    return out;
}

// Falls back to the material name itself when the map file is missing or has no entry for it.
qx::string materialTypeName(const qx::string& material, const qx::directory& templateFolder) {
    if (material.empty()) return material;
    const qx::file map(templateFolder, u"cvMaterialTypes.ini");
    if (!map.exists()) return material;
    qx::configStructure ini;
    qx::iniFileReader(map).read(ini);
    qx::string type;
    return ini.value(u"material_type_map", material, type) ? type : material;
}

infoValues fullInfoValues(const runView& run, const qx::directory& templateFolder, const qx::file& zvaFile) {
    return fullInfoValues(run, templateFolder, zvaFile, collectTools(run.jobs()));
}

// Takes the tool records by value, so a caller that already has them can move them in and spare a
// second reading of the job headers.
infoValues fullInfoValues(const runView& run, const qx::directory& templateFolder, const qx::file& zvaFile,
                          std::vector<toolRecord> tools) {
    // Null stocks are dropped here because common dereferences every pointer it gets.
    std::vector<const qxdental::iStockContext*> stocks;
    for (const auto& s : run.stocks())
        if (s) stocks.push_back(s.get());
    using stock = qxdental::iStockContext;
    auto text = [&](const char16_t* name) {
        return common<qx::string>(stocks, [name](const stock& s) { return s.propertyText(name); });
    };
    const qx::string material = text(u"materialname");
    // The height is worked out per stock before comparing: from -4 to 14 and from 0 to 18 both
    // give 18 and count as equal.
    const double height = common<double>(stocks, [](const stock& s) {
        return std::abs(stockNumber(s, u"stockmaxz", 0) - stockNumber(s, u"stockminz", 0));
    });
    const double nominal = common<double>(stocks, [](const stock& s) { return stockNumber(s, u"nominalblankheight", 0); });
    // A stock without this property counts as 1.0, but having no stocks or differing factors gives
    // 0, which also ends up in pathFactor.
    const double factor = common<double>(stocks, [](const stock& s) { return stockNumber(s, u"toolpathlengthfactor", 1.0); });
    // The fixture texts come from the first stock alone and are not compared with those of the
    // others.
    const stock* first = run.firstStock();

    infoValues v;
    v.groups = true;
    v.plain = {
        {u"[cvmillingtime]", intText(millingMinutes(run.jobs(), secondsSetting(run.config(), u"timetc"),
                                                    secondsSetting(run.config(), u"timeadd")))},
        {u"[cvblankname]", common<qx::string>(stocks, [](const stock& s) { return s.stockName(); })},
        {u"[cvncname]", run.outputName},
        {u"[cvblankheight_mm]", blankText(height)},
        {u"[cvnominalblankheight_mm]", blankText(nominal)},
        {u"[cvblanktypename]", text(u"stocktypename")},
        {u"[cvgeometrytypename]", text(u"geometrytypename")},
        {u"[cvmaterialname]", material},
        {u"[cvmaterialtypename]", materialTypeName(material, templateFolder)},
        {u"[cvfixturename]", first ? first->propertyText(u"fixturename") : qx::string()},
        {u"[cvfixtureinstance]", first ? first->propertyText(u"fixtureinstance") : qx::string()},
        {u"[cvzvafilename]", zvaFile.name().name()},
        {u"[cvzvapath]", templateFolder.fullName()},
        {u"[cvtoolpathlengthfactor]", blankText(factor)},
    };
    v.tools = std::move(tools);
    v.parts = collectParts(run.jobs());
    v.pathFactor = factor;
    return v;
}

// Fills just the milling time and the blank name; tools, parts and groups stay as infoValues sets
// them up. The name is the first stock's without its last character, so "Disc7" becomes "Disc".
infoValues shortInfoValues(const runView& run) {
    const qxdental::iStockContext* first = run.firstStock();
    qx::string blank = first ? first->stockName() : qx::string();
    // The last character may be a surrogate pair: half of it would turn into U+FFFD.
    const size_t n = blank.size();
    const size_t last = n >= 2 && (blank[n - 1] & 0xFC00) == 0xDC00 && (blank[n - 2] & 0xFC00) == 0xD800 ? 2 : 1;
    // A name made of a single character is kept whole, as cutting it would leave nothing.
    if (n > last) blank.resize(n - last);
    infoValues v;
    v.plain = {
        {u"[cvmillingtime]", intText(millingMinutes(run.jobs(), secondsSetting(run.config(), u"timetc"),
                                                    secondsSetting(run.config(), u"timeadd")))},
        {u"[cvblankname]", blank},
    };
    return v;
}

} // namespace ncout
