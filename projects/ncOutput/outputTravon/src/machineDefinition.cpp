#include "machineDefinition.h"
#include <algorithm>
#include "ncOutput/messages.h"
#include "ncOutput/textLines.h"
#include "qx/replaceFile.h"

namespace travon {

namespace {

// The template syntax's blanks (tab to carriage return, space).
bool blank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Finds a post-processor line: blanks, the quoted word postprocessor, ":=", blanks and a
// quoted path. The folder runs to the last backslash before the path's first inner quote; the
// file name after it holds no backslash and ends in ".zva" right before a quote (the last such
// end). lead is the line's text up to the opening quote. Scanned by hand: a regular expression
// recurses once per character and overflows the stack on a long line. The backward searches
// stay inside the path's own text, so a line of many keys is read once, not once per key.
bool findPostprocessorLine(const qx::string& line, qx::string& lead, qx::string& fileName) {
    static constexpr std::u16string_view word = u"\"postprocessor\"", zva = u".zva\"";
    const std::u16string_view text = line;
    const size_t n = line.size();
    for (size_t at = line.find(word); at != qx::string::npos; at = line.find(word, at + 1)) {
        size_t start = at;
        while (start > 0 && blank(line[start - 1])) --start;
        size_t k = at + word.size();
        while (k < n && blank(line[k])) ++k;
        if (line.compare(k, 2, u":=") != 0) continue;
        k += 2;
        while (k < n && blank(line[k])) ++k;
        if (k == n || line[k] != u'"') continue;
        const size_t open = k;
        const size_t stop = std::min(line.find(u'"', open + 1), n);
        if (stop < open + 2) continue;
        const size_t inFolder = text.substr(open + 2, stop - open - 2).rfind(u'\\');
        if (inFolder == std::u16string_view::npos) continue;
        const size_t nameStart = open + 2 + inFolder + 1;
        const size_t nameLimit = std::min(line.find(u'\\', nameStart), n);
        if (nameLimit < nameStart + 1 + zva.size()) continue;
        const size_t inName = text.substr(nameStart + 1, nameLimit - nameStart - 1).rfind(zva);
        if (inName == std::u16string_view::npos) continue;
        const size_t end = nameStart + 1 + inName;
        lead = line.substr(start, open - start);
        fileName = line.substr(nameStart, end + zva.size() - 1 - nameStart);
        return true;
    }
    return false;
}

} // namespace

bool rewritePostprocessorLines(std::vector<qx::string>& lines, const qx::directory& templateFolder) {
    bool found = false;
    for (qx::string& line : lines) {
        qx::string lead, fileName;
        if (!findPostprocessorLine(line, lead, fileName)) continue;
        qx::string path = qx::file(templateFolder, fileName).fullName();
        qx::string escaped;
        for (char16_t c : path) {
            escaped.push_back(c);
            if (c == u'\\') escaped.push_back(c);
        }
        line = lead + u"\"" + escaped + u"\"";
        found = true;
    }
    return found;
}

void prepareMachineDefinition(const qx::directory& templateFolder, const qx::string& machineName,
                              const qx::directory& workingFolder, qx::iMessageTarget* target) {
    // Without a template folder nothing is looked for (a relative name would search the
    // current folder).
    qx::file templ = templateFolder.empty() ? qx::file(qx::fsEntryName(machineName + u".mdf", true))
                                            : qx::file(templateFolder, machineName + u".mdf");
    std::vector<qx::string> lines;
    bool read = !templateFolder.empty();
    if (read) {
        try {
            lines = ncout::readTextLines(templ);
        } catch (const qx::exception&) {
            read = false;
        }
    }
    if (!read) {
        ncout::sendError(target, u"Msg_Travon_MdfTemplateNotFound", u"Travon MDF template file not found [FileName]",
                         {{u"FileName", templ.fullName()}});
        return;
    }
    if (!rewritePostprocessorLines(lines, templateFolder)) {
        ncout::sendError(target, u"Msg_Travon_PostprocessorNotFound", u"MDF template file error. No postprocessor found");
        return;
    }
    qx::file out(workingFolder, machineName + u".mdf");
    std::string text;
    for (const qx::string& l : lines) {
        l.appendUtf8To(text);
        text += '\n';
    }
    qx::replaceFile(out, text.data(), text.size());
}

} // namespace travon
