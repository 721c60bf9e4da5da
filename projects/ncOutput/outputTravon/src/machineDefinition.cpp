#include "machineDefinition.h"
#include <regex>
#include <string>
#include "ncOutput/messages.h"
#include "ncOutput/textLines.h"
#include "qx/replaceFile.h"

namespace travon {

namespace {

// The wide regular expressions work on wchar_t (UTF-32 here); texts cross over whole.
std::wstring wide(const qx::string& s) {
    std::wstring w;
    std::string u = s.toUtf8();
    // qx::string is valid UTF-16, so its UTF-8 decodes cleanly.
    for (size_t i = 0; i < u.size();) {
        unsigned char c = static_cast<unsigned char>(u[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n && i + k < u.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(u[i + k]) & 0x3F);
        w.push_back(static_cast<wchar_t>(cp));
        i += static_cast<size_t>(n);
    }
    return w;
}

qx::string narrow(const std::wstring& w) {
    qx::string s;
    for (wchar_t c : w) {
        char32_t cp = static_cast<char32_t>(c);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            s.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            s.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            s.push_back(static_cast<char16_t>(cp));
        }
    }
    return s;
}

const std::wregex& postprocessorLine() {
    static const std::wregex re(LR"(([\s]*[\"]postprocessor[\"][\s]*:=[\s]*)([\"])([^\"]+[\\])([^\\]+\.zva)([\"]))",
                                std::regex::ECMAScript);
    return re;
}

} // namespace

bool rewritePostprocessorLines(std::vector<qx::string>& lines, const qx::directory& templateFolder) {
    bool found = false;
    for (qx::string& line : lines) {
        std::wstring w = wide(line);
        std::wsmatch m;
        if (!std::regex_search(w, m, postprocessorLine())) continue;
        qx::string path = qx::file(templateFolder, narrow(m[4].str())).fullName();
        qx::string escaped;
        for (char16_t c : path) {
            escaped.push_back(c);
            if (c == u'\\') escaped.push_back(c);
        }
        line = narrow(m[1].str()) + u"\"" + escaped + u"\"";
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
