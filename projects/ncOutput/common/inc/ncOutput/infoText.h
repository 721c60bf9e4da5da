// Text files that outside programs read and write as whole lines: the post-processor's info
// templates and their filled copies. The text is held as UTF-8 whatever the file's encoding, so
// that a UTF-8 file is copied through without conversion.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>
#include "qx/file.h"

namespace ncout {

enum class textEncoding : uint8_t { utf8, utf8Bom, cp1252 };
enum class lineEnd : uint8_t { none, lf, crlf, cr };

// Where a line lies in its document's text, without its end.
struct textLine {
    size_t begin = 0, size = 0;
    lineEnd end = lineEnd::none;
};

struct textDocument {
    textEncoding encoding = textEncoding::utf8;
    std::vector<unsigned char> text; // UTF-8 (a byte-order mark before the first line)
    std::vector<textLine> lines;

    std::string_view line(const textLine& l) const {
        return {reinterpret_cast<const char*>(text.data()) + l.begin, l.size};
    }
};

// The file as lines of any length, each with the end it had: UTF-8 (a byte-order mark noted),
// else Windows-1252. Throws qx::exception when it cannot be read.
textDocument readTextDocument(const qx::file& f);

// Writes lines in an encoding and line ends of their own: into bytes(), or into a file in
// pieces of a buffer that is used again (a large output never sits in fresh memory whole).
class textWriter {
public:
    explicit textWriter(textEncoding encoding, std::FILE* file = nullptr);
    // text is UTF-8.
    void line(std::string_view text, lineEnd end);
    // Without a file: everything written. With one: what is not yet passed on.
    const std::string& bytes() const { return mBytes; }
    // Passes the rest to the file; false when any write to it failed.
    bool finish();

private:
    void pass();

    textEncoding mEncoding;
    std::FILE* mFile;
    bool mFailed = false;
    std::string mBytes;
};

} // namespace ncout
