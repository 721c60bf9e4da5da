/*
 * Reads a whole text file into lines, taking the bytes as UTF-8 and, when that conversion throws,
 * as Windows-1252.
 */
#include "ncOutput/textLines.h"

namespace ncout {

std::vector<qx::string> readTextLines(const qx::file& f) {
    std::vector<unsigned char> bytes = f.readBytes();
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    qx::string text;
    try {
        text = qx::string::fromUtf8(raw);
    } catch (const qx::exception&) {
        text = qx::string::fromCp1252(raw);
    }
    text.deleteAll(u'\r');
    std::vector<qx::string> lines;
    text.splitAt(u'\n', lines, true);
    // Drops the one empty piece behind a closing newline: "a\nb\n" gives two lines.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

} // namespace ncout
