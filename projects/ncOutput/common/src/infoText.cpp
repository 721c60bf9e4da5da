#include "ncOutput/infoText.h"
#include <cstdio>
#include <memory>

namespace ncout {

namespace {

constexpr std::string_view bom = "\xEF\xBB\xBF";

// Lines end in LF, CRLF or a lone CR; the end is kept with the line.
void splitLines(const qx::string& text, std::vector<textLine>& out) {
    size_t start = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c != u'\n' && c != u'\r') continue;
        textLine l{qx::string(text, start, i - start), lineEnd::lf};
        if (c == u'\r') {
            if (i + 1 < n && text[i + 1] == u'\n') {
                l.end = lineEnd::crlf;
                ++i;
            } else {
                l.end = lineEnd::cr;
            }
        }
        out.push_back(std::move(l));
        start = i + 1;
    }
    if (start < n) out.push_back({qx::string(text, start, n - start), lineEnd::none});
}

struct closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

textDocument readTextDocument(const qx::file& f) {
    const std::vector<unsigned char> bytes = f.readBytes();
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    textDocument doc;
    qx::string text;
    try {
        if (raw.substr(0, bom.size()) == bom) {
            text = qx::string::fromUtf8(raw.substr(bom.size()));
            doc.encoding = textEncoding::utf8Bom;
        } else {
            text = qx::string::fromUtf8(raw);
        }
    } catch (const qx::exception&) {
        text = qx::string::fromCp1252(raw);
        doc.encoding = textEncoding::cp1252;
    }
    splitLines(text, doc.lines);
    return doc;
}

textWriter::textWriter(textEncoding encoding) : mEncoding(encoding) {
    if (encoding == textEncoding::utf8Bom) mBytes = bom;
}

void textWriter::line(const qx::string& text, lineEnd end) {
    if (mEncoding == textEncoding::cp1252) mBytes += text.toCp1252();
    else text.appendUtf8To(mBytes);
    switch (end) {
    case lineEnd::none: break;
    case lineEnd::lf: mBytes += '\n'; break;
    case lineEnd::crlf: mBytes += "\r\n"; break;
    case lineEnd::cr: mBytes += '\r'; break;
    }
}

bool textWriter::save(const qx::file& f) const {
    std::unique_ptr<std::FILE, closer> out(std::fopen(f.utf8().c_str(), "wb"));
    if (!out) return false;
    const bool written = std::fwrite(mBytes.data(), 1, mBytes.size(), out.get()) == mBytes.size();
    if (!written || std::fclose(out.release()) != 0) throw qx::writeFileException(f.fullName());
    return true;
}

} // namespace ncout
