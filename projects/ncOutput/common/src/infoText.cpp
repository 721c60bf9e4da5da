/*
 * Reads a text file into UTF-8 bytes with a table of its lines, and writes lines back in a chosen
 * encoding. readTextDocument settles the encoding first, since a conversion changes the byte
 * count, and splits only afterwards, so that the line positions fit the final text. textWriter
 * gathers bytes in memory and, if it has a file, passes them on in blocks; finish must come last,
 * as it writes the remainder and reports failure.
 */
#include "ncOutput/infoText.h"
#include <cstdio>
#include <algorithm>

namespace ncout {

namespace {

constexpr std::string_view bom = "\xEF\xBB\xBF";

// Lines end in LF, CRLF or a lone CR; the end is kept with the line.
// Positions count from offset.
void splitLines(std::string_view text, size_t offset, std::vector<textLine>& out) {
    size_t start = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') continue;
        textLine l{offset + start, i - start, lineEnd::lf};
        if (c == '\r') {
            if (i + 1 < n && text[i + 1] == '\n') {
                l.end = lineEnd::crlf;
                ++i;
            } else {
                l.end = lineEnd::cr;
            }
        }
        out.push_back(l);
        start = i + 1;
    }
    // Text that ends with a line end gets no extra empty line: "a\r\nb" gives two lines, "a\r\n"
    // one, empty text none.
    if (start < n) out.push_back({offset + start, n - start, lineEnd::none});
}

// Checked in pieces cut after a line end (never inside a character), so that the check's
// UTF-16 copy stays small.
bool isUtf8(std::string_view bytes) {
    constexpr size_t piece = 16 * 1024;
    try {
        for (size_t at = 0; at < bytes.size();) {
            // The search starts on the piece's last byte, so a line end there still counts;
            // without a later LF the piece runs to the end.
            const size_t cut = bytes.find('\n', std::min(at + piece, bytes.size()) - 1);
            const size_t end = cut == std::string_view::npos ? bytes.size() : cut + 1;
            const std::string_view p = bytes.substr(at, end - at);
            if (!std::all_of(p.begin(), p.end(), [](char c) { return (c & 0x80) == 0; })) qx::string::fromUtf8(p);
            at = end;
        }
        return true;
    } catch (const qx::exception&) {
        return false;
    }
}

} // namespace

textDocument readTextDocument(const qx::file& f) {
    textDocument doc;
    doc.text = f.readBytes();
    const std::string_view raw(reinterpret_cast<const char*>(doc.text.data()), doc.text.size());
    size_t start = 0;
    // A BOM followed by bytes that are not UTF-8 does not count: the whole file, BOM bytes
    // included, is then read as cp1252.
    if (raw.starts_with(bom) && isUtf8(raw.substr(bom.size()))) {
        doc.encoding = textEncoding::utf8Bom;
        start = bom.size();
    } else if (raw.starts_with(bom) || !isUtf8(raw)) {
        const std::string converted = qx::string::fromCp1252(raw).toUtf8();
        // raw points into doc.text, so the conversion must be complete before assign replaces
        // those bytes.
        doc.text.assign(converted.begin(), converted.end());
        doc.encoding = textEncoding::cp1252;
    }
    splitLines(doc.line({start, doc.text.size() - start}), start, doc.lines);
    return doc;
}

textWriter::textWriter(textEncoding encoding, std::FILE* file) : mEncoding(encoding), mFile(file) {
    if (encoding == textEncoding::utf8Bom) mBytes = bom;
}

void textWriter::line(std::string_view text, lineEnd end) {
    if (mEncoding == textEncoding::cp1252) mBytes += qx::string::fromUtf8(text).toCp1252();
    else mBytes += text;
    switch (end) {
    case lineEnd::none: break;
    case lineEnd::lf: mBytes += '\n'; break;
    case lineEnd::crlf: mBytes += "\r\n"; break;
    case lineEnd::cr: mBytes += '\r'; break;
    }
    if (mFile && mBytes.size() >= 64 * 1024) pass();
}

void textWriter::pass() {
    // After a failed write nothing more goes to the file, but the buffer is still emptied and
    // cannot keep growing.
    if (!mFailed && std::fwrite(mBytes.data(), 1, mBytes.size(), mFile) != mBytes.size()) mFailed = true;
    mBytes.clear();
}

bool textWriter::finish() {
    if (mFile) pass();
    return !mFailed;
}

} // namespace ncout
