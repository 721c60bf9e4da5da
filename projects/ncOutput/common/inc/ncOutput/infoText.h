// Text files that outside programs read and write as whole lines: the post-processor's info
// templates and their filled copies.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "qx/file.h"

namespace ncout {

enum class textEncoding : uint8_t { utf8, utf8Bom, cp1252 };
enum class lineEnd : uint8_t { none, lf, crlf, cr };

struct textLine {
    qx::string text;
    lineEnd end = lineEnd::none;
};

struct textDocument {
    textEncoding encoding = textEncoding::utf8;
    std::vector<textLine> lines;
};

// The file as lines of any length, each with the end it had: UTF-8 (a byte-order mark noted),
// else Windows-1252. Throws qx::exception when it cannot be read.
textDocument readTextDocument(const qx::file& f);

// Collects lines in an encoding and line ends of their own, then writes them in one go.
class textWriter {
public:
    explicit textWriter(textEncoding encoding);
    void line(const qx::string& text, lineEnd end);
    const std::string& bytes() const { return mBytes; }
    // Replaces f. False when f cannot be created; throws qx::writeFileException when it was
    // created but not written whole.
    bool save(const qx::file& f) const;

private:
    textEncoding mEncoding;
    std::string mBytes;
};

} // namespace ncout
