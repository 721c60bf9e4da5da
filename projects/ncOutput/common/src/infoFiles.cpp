// Filling the info templates: placeholders of the whole line, lines copied per tool and per
// part, arithmetic on some per-tool lines.
#include "ncOutput/infoFiles.h"
#include <sys/stat.h>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "ncOutput/expressionText.h"
#include "ncOutput/messages.h"
#include "ncOutput/numberTexts.h"
#include "qx/exception.h"
#include "qx/heldFolder.h"
#include "qx/replaceFile.h"
#include "qxMill/postprocessorCall.h"

namespace ncout {

namespace {

using view = std::string_view;

// Walks line as plain pieces and "[...]" tokens (a "[" before the closing "]" starts anew).
// The brackets are ASCII, so the UTF-8 bytes of other characters never match them.
size_t nextBracket(view line, size_t from) {
    for (size_t i = from; i < line.size(); ++i)
        if (line[i] == '[' || line[i] == ']') return i;
    return view::npos;
}

template <class Text, class Token>
void scanTokens(view line, Text&& text, Token&& token) {
    size_t i = 0;
    while (i < line.size()) {
        const size_t open = line.find('[', i);
        const size_t next = open == view::npos ? view::npos : nextBracket(line, open + 1);
        if (next == view::npos) {
            text(line.substr(i));
            return;
        }
        if (line[next] == '[') {
            text(line.substr(i, next - i));
            i = next;
            continue;
        }
        text(line.substr(i, open - i));
        token(line.substr(open, next + 1 - open));
        i = next + 1;
    }
}

// The line with each token that lookup knows replaced by its value. Every line made here is
// written: a value with a line end would make a line of its own (a "Material=" after a part
// name) that the post-processor reads as the template's, so it throws qx::exception.
template <class Lookup>
std::string substitute(view line, Lookup&& lookup) {
    std::string out;
    out.reserve(line.size() + 16);
    scanTokens(
        line, [&](view t) { out.append(t); },
        [&](view t) {
            const std::string* v = lookup(t);
            if (!v) {
                out.append(t);
                return;
            }
            if (v->find('\n') != std::string::npos || v->find('\r') != std::string::npos)
                throw qx::unexpectedErrorException(u"%hs", "a line break in a value");
            out.append(*v);
        });
    return out;
}

std::string utf8(const qx::string& s) { return s.toUtf8(); }

using pairs = std::vector<std::pair<std::string, std::string>>;

const std::string* find(const pairs& table, view token) {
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
    {{"[cvtoolname]", ""}, false},
    {{"[cvtoollength_mm]", ""}, true},
    {{"[cvtoolpathtime_complete_sec]", ""}, false},
    {{"[cvtoolpathtime_g1_sec]", ""}, false},
    {{"[cvtoolpathlength_complete_mm]", "[cvtoolpathlength_completecorrected_mm]"}, true},
    {{"[cvtoolpathlength_g1_mm]", "[cvtoolpathlength_g1corrected_mm]"}, true},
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

constexpr view toolIndex = "[cvtnr]";
constexpr std::array<view, 4> partNames{"[cvpartname]", "[cvstrategyname]", "[cvstrategycomment1]",
                                        "[cvstrategycomment2]"};
constexpr view partIndex0 = "[idx0]", partIndex1 = "[idx1]";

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
    std::string id;
    std::array<std::array<std::string, 2>, toolGroups.size()> groups;
};

// The texts of one part: its two indexes, then the values of partNames.
using partTexts = std::array<std::string, 2 + partNames.size()>;

// The values in UTF-8, each converted once for the whole template.
struct textValues {
    pairs plain;
    std::vector<toolTexts> tools;
    std::vector<partTexts> parts;
    expressionResults expressions;
};

textValues textsOf(const infoValues& values) {
    textValues out;
    for (const auto& [name, value] : values.plain) out.plain.emplace_back(utf8(name), utf8(value));
    out.tools.reserve(values.tools.size());
    for (const toolRecord& t : values.tools) {
        toolTexts& x = out.tools.emplace_back();
        x.id = utf8(intText(t.id));
        for (size_t g = 0; g < toolGroups.size(); ++g) {
            const std::array<qx::string, 2> v = toolGroupValues(g, t, values.pathFactor);
            x.groups[g] = {utf8(v[0]), utf8(v[1])};
        }
    }
    out.parts.reserve(values.parts.size());
    for (size_t i = 0; i < values.parts.size(); ++i) {
        const partRecord& p = values.parts[i];
        out.parts.push_back({utf8(intText(static_cast<long long>(i))), utf8(intText(static_cast<long long>(i + 1))),
                             utf8(p.name), utf8(p.strategy), utf8(p.comment1), utf8(p.comment2)});
    }
    return out;
}

// line is the template's own: the whole-line values go in with the same pass.
void toolCopies(view line, size_t group, textValues& values, std::vector<std::string>& out) {
    const toolGroup& g = toolGroups[group];
    for (const toolTexts& t : values.tools) {
        const std::array<std::string, 2>& v = t.groups[group];
        std::string copy = substitute(line, [&](view token) -> const std::string* {
            if (token == toolIndex) return &t.id;
            if (token == g.names[0]) return &v[0];
            if (!g.names[1].empty() && token == g.names[1]) return &v[1];
            return find(values.plain, token);
        });
        if (g.evaluate) evaluateExpression(copy, values.expressions);
        out.push_back(std::move(copy));
    }
}

void partCopies(view line, const textValues& values, std::vector<std::string>& out) {
    for (const partTexts& p : values.parts) {
        out.push_back(substitute(line, [&](view token) -> const std::string* {
            if (token == partIndex0) return &p[0];
            if (token == partIndex1) return &p[1];
            for (size_t n = 0; n < partNames.size(); ++n)
                if (token == partNames[n]) return &p[2 + n];
            return find(values.plain, token);
        }));
    }
}

// Each looked up where it is read (below a held folder, in it).
bool sameFile(const qx::file& a, const qx::file& b) {
    struct stat sa, sb;
    return qx::statToRead(a.utf8(), sa) && qx::statToRead(b.utf8(), sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

struct closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

void fillInto(const qx::file& f, const textDocument& doc, const infoValues& values) {
    std::unique_ptr<std::FILE, closer> out(std::fopen(f.utf8().c_str(), "wb"));
    if (!out) throw qx::writeFileException(f.fullName());
    textWriter w(doc.encoding, out.get());
    fillInfoText(doc, values, w);
    const bool written = w.finish();
    if (std::fclose(out.release()) != 0 || !written) throw qx::writeFileException(f.fullName());
}

} // namespace

void fillInfoText(const textDocument& in, const infoValues& values, textWriter& out) {
    textValues texts = textsOf(values);
    // What ends the copies of a last line that has no end of its own: the line end before it.
    lineEnd between = lineEnd::crlf;
    std::vector<std::string> copies;
    for (const textLine& l : in.lines) {
        if (l.end != lineEnd::none) between = l.end;
        const view text = in.line(l);
        if (text.find('[') == view::npos) {
            out.line(text, l.end);
            continue;
        }
        // What a line repeats over is the template's choice: a stock or tool name that reads
        // like a placeholder must neither drop the line nor repeat it.
        const lineKinds k = values.groups ? kindsOf(text) : lineKinds{};
        if (!k.repeats()) {
            out.line(substitute(text, [&](view t) { return find(texts.plain, t); }), l.end);
            continue;
        }
        // A repeating line without its index placeholder is dropped.
        copies.clear();
        for (size_t g = 0; g < toolGroups.size(); ++g)
            if (k.group[g] && k.toolIndex) toolCopies(text, g, texts, copies);
        if (k.part && k.partIndex) partCopies(text, texts, copies);
        // Each copy is a line: copies of a last line without an end would run into one line.
        for (size_t c = 0; c < copies.size(); ++c)
            out.line(copies[c], l.end == lineEnd::none && c + 1 < copies.size() ? between : l.end);
    }
}

void writeInfoFiles(const runView& run, const qx::directory& templateFolder,
                    const std::function<infoValues()>& makeValues, std::vector<qx::file>& written,
                    qx::iMessageTarget* target) {
    for (qx::fileIterator it = templateFolder.fileIt(u"*.cvi", qx::DI_SYSTEM | qx::DI_HIDDEN); !it.atEnd(); it.next()) {
        const qx::file source = it.entry();
        if (!source.exists()) continue;
        const qx::file copy(run.outputFolder, source.name().name());
        // The filled copy is deleted after the run: it must never take the template's place,
        // also not where the output folder is the template folder under another path (a link).
        if (copy.name() == source.name() || sameFile(copy, source)) continue;
        const infoValues values = makeValues();
        textDocument doc;
        try {
            doc = readTextDocument(source);
        } catch (const qx::exception& e) {
            // The post-processor would go on without its file: the user must hear of it.
            sendChain(target, e);
            continue;
        }
        run.outputFolder.create(true);
        try {
            qx::replaceFile(copy, [&](qx::temporaryFile& fresh) { fillInto(fresh.byDescriptor(), doc, values); });
        } catch (const qx::writeFileException& e) {
            sendChain(target, e);
            continue; // an older file of its name stays as it was
        }
        written.push_back(copy);
    }
}

void writeFullInfoFiles(const runView& run, std::vector<qx::file>& written, qx::iMessageTarget* target) {
    qx::file zva;
    if (!qxmill::postprocessorCall::getZvaFile(run.ppCallFile, zva)) return;
    const qx::directory folder(zva.name().path());
    std::optional<std::vector<toolRecord>> tools;
    writeInfoFiles(run, folder, [&] {
        if (!tools) tools = collectTools(run.jobs());
        return fullInfoValues(run, folder, zva, *tools);
    }, written, target);
}

void writeShortInfoFiles(const runView& run, std::vector<qx::file>& written, qx::iMessageTarget* target) {
    qx::directory folder;
    if (!qxmill::postprocessorCall::getZvaPath(run.ppCallFile, folder)) return;
    writeInfoFiles(run, folder, [&] { return shortInfoValues(run); }, written, target);
}

} // namespace ncout
