// Filling the info templates: placeholders of the whole line, lines copied per tool and per
// part, arithmetic on some per-tool lines.
#include "ncOutput/infoFiles.h"
#include <array>
#include "ncOutput/expressionText.h"
#include "ncOutput/numberTexts.h"
#include "qxMill/postprocessorCall.h"

namespace ncout {

namespace {

using view = std::u16string_view;

// Walks line as plain pieces and "[...]" tokens (a "[" before the closing "]" starts anew).
template <class Text, class Token>
void scanTokens(view line, Text&& text, Token&& token) {
    size_t i = 0;
    while (i < line.size()) {
        const size_t open = line.find(u'[', i);
        const size_t next = open == view::npos ? view::npos : line.find_first_of(u"[]", open + 1);
        if (next == view::npos) {
            text(line.substr(i));
            return;
        }
        if (line[next] == u'[') {
            text(line.substr(i, next - i));
            i = next;
            continue;
        }
        text(line.substr(i, open - i));
        token(line.substr(open, next + 1 - open));
        i = next + 1;
    }
}

// The line with each token that lookup knows replaced by its value.
template <class Lookup>
qx::string substitute(view line, Lookup&& lookup) {
    qx::string out;
    out.reserve(line.size() + 16);
    scanTokens(
        line, [&](view t) { out.append(t); },
        [&](view t) {
            if (const qx::string* v = lookup(t)) out.append(*v);
            else out.append(t);
        });
    return out;
}

using pairs = std::vector<std::pair<qx::string, qx::string>>;

const qx::string* find(const pairs& table, view token) {
    for (const auto& [name, value] : table)
        if (name == token) return &value;
    return nullptr;
}

// The per-tool groups, in the order their copies are written.
struct toolGroup {
    std::array<view, 2> names;
    bool evaluate;
};
constexpr std::array<toolGroup, 6> toolGroups{{
    {{u"[cvtoolname]", u""}, false},
    {{u"[cvtoollength_mm]", u""}, true},
    {{u"[cvtoolpathtime_complete_sec]", u""}, false},
    {{u"[cvtoolpathtime_g1_sec]", u""}, false},
    {{u"[cvtoolpathlength_complete_mm]", u"[cvtoolpathlength_completecorrected_mm]"}, true},
    {{u"[cvtoolpathlength_g1_mm]", u"[cvtoolpathlength_g1corrected_mm]"}, true},
}};

std::array<qx::string, 2> toolGroupValues(size_t group, const toolRecord& t, double factor) {
    switch (group) {
    case 0: return {t.comment, {}};
    case 1: return {numText(t.length), {}};
    case 2: return {intText((t.g0Time + t.g1Time).nallseconds()), {}};
    case 3: return {intText(t.g1Time.nallseconds()), {}};
    case 4: return {fixedText(t.g0Length + t.g1Length, 0), fixedText(t.g0Length + t.g1Length * factor, 0)};
    default: return {fixedText(t.g1Length, 0), fixedText(t.g1Length * factor, 0)};
    }
}

constexpr view toolIndex = u"[cvtnr]";
constexpr std::array<view, 4> partNames{u"[cvpartname]", u"[cvstrategyname]", u"[cvstrategycomment1]",
                                        u"[cvstrategycomment2]"};
constexpr view partIndex0 = u"[idx0]", partIndex1 = u"[idx1]";

// Which of the repeating placeholders a line holds.
struct lineKinds {
    std::array<bool, toolGroups.size()> group{};
    bool toolIndex = false, part = false, partIndex = false;
    bool repeats() const {
        for (bool g : group)
            if (g) return true;
        return part;
    }
};

lineKinds kindsOf(view line) {
    lineKinds k;
    scanTokens(
        line, [](view) {},
        [&](view t) {
            if (t == toolIndex) k.toolIndex = true;
            else if (t == partIndex0 || t == partIndex1) k.partIndex = true;
            for (size_t g = 0; g < toolGroups.size(); ++g)
                if (t == toolGroups[g].names[0] || t == toolGroups[g].names[1]) k.group[g] = true;
            for (view p : partNames)
                if (t == p) k.part = true;
        });
    return k;
}

// The texts of one tool: its id and the values of each group.
struct toolTexts {
    qx::string id;
    std::array<std::array<qx::string, 2>, toolGroups.size()> groups;
};

std::vector<toolTexts> textsOf(const infoValues& values) {
    std::vector<toolTexts> out;
    out.reserve(values.tools.size());
    for (const toolRecord& t : values.tools) {
        toolTexts& x = out.emplace_back();
        x.id = intText(t.id);
        for (size_t g = 0; g < toolGroups.size(); ++g) x.groups[g] = toolGroupValues(g, t, values.pathFactor);
    }
    return out;
}

void writeToolCopies(const qx::string& line, lineEnd end, size_t group, const std::vector<toolTexts>& tools,
                     textWriter& out) {
    const toolGroup& g = toolGroups[group];
    for (const toolTexts& t : tools) {
        const qx::string& id = t.id;
        const std::array<qx::string, 2>& v = t.groups[group];
        qx::string copy = substitute(line, [&](view token) -> const qx::string* {
            if (token == toolIndex) return &id;
            if (token == g.names[0]) return &v[0];
            if (!g.names[1].empty() && token == g.names[1]) return &v[1];
            return nullptr;
        });
        if (g.evaluate) evaluateExpression(copy);
        out.line(copy, end);
    }
}

void writePartCopies(const qx::string& line, lineEnd end, const infoValues& values, textWriter& out) {
    for (size_t i = 0; i < values.parts.size(); ++i) {
        const partRecord& p = values.parts[i];
        const qx::string idx0 = intText(static_cast<long long>(i)), idx1 = intText(static_cast<long long>(i + 1));
        const std::array<const qx::string*, 4> v{&p.name, &p.strategy, &p.comment1, &p.comment2};
        out.line(substitute(line,
                            [&](view token) -> const qx::string* {
                                if (token == partIndex0) return &idx0;
                                if (token == partIndex1) return &idx1;
                                for (size_t n = 0; n < partNames.size(); ++n)
                                    if (token == partNames[n]) return v[n];
                                return nullptr;
                            }),
                 end);
    }
}

} // namespace

void fillInfoText(const textDocument& in, const infoValues& values, textWriter& out) {
    const std::vector<toolTexts> tools = textsOf(values);
    for (const textLine& l : in.lines) {
        if (l.text.find(u'[') == qx::string::npos) {
            out.line(l.text, l.end);
            continue;
        }
        const qx::string line = substitute(l.text, [&](view t) { return find(values.plain, t); });
        if (!values.groups) {
            out.line(line, l.end);
            continue;
        }
        const lineKinds k = kindsOf(line);
        if (!k.repeats()) {
            out.line(line, l.end);
            continue;
        }
        // A repeating line without its index placeholder is dropped.
        for (size_t g = 0; g < toolGroups.size(); ++g)
            if (k.group[g] && k.toolIndex) writeToolCopies(line, l.end, g, tools, out);
        if (k.part && k.partIndex) writePartCopies(line, l.end, values, out);
    }
}

void writeInfoFiles(const runView& run, const qx::directory& templateFolder,
                    const std::function<infoValues()>& makeValues, std::vector<qx::file>& written) {
    for (qx::fileIterator it = templateFolder.fileIt(u"*.cvi", qx::DI_SYSTEM | qx::DI_HIDDEN); !it.atEnd(); it.next()) {
        const qx::file source = it.entry();
        if (!source.exists()) continue;
        const qx::file target(run.outputFolder, source.name().name());
        // The filled copy is deleted after the run: it must never take the template's place.
        if (target.name() == source.name()) continue;
        const infoValues values = makeValues();
        textDocument doc;
        try {
            doc = readTextDocument(source);
        } catch (const qx::exception&) {
            continue;
        }
        textWriter w(doc.encoding);
        fillInfoText(doc, values, w);
        run.outputFolder.create(true);
        try {
            if (!w.save(target)) continue;
        } catch (const qx::writeFileException&) {
            // Created but cut short: still this run's file, to be deleted with the others.
        }
        written.push_back(target);
    }
}

void writeFullInfoFiles(const runView& run, std::vector<qx::file>& written) {
    qx::file zva;
    if (!qxmill::postprocessorCall::getZvaFile(run.ppCallFile, zva)) return;
    const qx::directory folder(zva.name().path());
    writeInfoFiles(run, folder, [&] { return fullInfoValues(run, folder, zva); }, written);
}

void writeShortInfoFiles(const runView& run, std::vector<qx::file>& written) {
    qx::directory folder;
    if (!qxmill::postprocessorCall::getZvaPath(run.ppCallFile, folder)) return;
    writeInfoFiles(run, folder, [&] { return shortInfoValues(run); }, written);
}

} // namespace ncout
