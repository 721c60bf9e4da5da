// Typed key-value sets, sectioned structures of them, and the INI, CFG and PCF files.
//
// File rules shared by every reader: UTF-8 (a byte-order mark is skipped; text that is not
// UTF-8 is read as Windows-1252); lines end in LF, CRLF or CR; blank lines and lines whose
// first non-blank text is the comment text are skipped; "[name]" starts a section, and a comment
// may follow it on its line; a pair is "key<separator>value" with both sides trimmed of blanks
// and tabs, and a value keeps anything after the first separator (no trailing comments); a line
// without the separator is skipped.
// A key given twice in one section keeps the last value.
#pragma once
#include "qx/qxUtilsApi.h"
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>
#include "qx/file.h"
#include "qx/genericValue.h"

namespace qx {

// Names in insertion order to typed values.
class QXUTILS_API configSet {
public:
    // Modes of setValue: CS_REPLACE lets an existing entry change; CS_NEWTYPE makes it take the
    // value's own type (without it the value is converted into the type the entry holds).
    enum : int { CS_REPLACE = 1, CS_NEWTYPE = 2 };

    // create: a missing entry is added. mode 3 (CS_REPLACE|CS_NEWTYPE) stores the value as it is.
    // False when nothing was stored.
    template <class T>
    bool setValue(const qx::string& key, const T& value, bool create = true, int mode = CS_REPLACE | CS_NEWTYPE) {
        return setGeneric(key, qx::genericValue(value), create, mode);
    }
    bool setValue(const qx::string& key, const char16_t* value, bool create = true, int mode = CS_REPLACE | CS_NEWTYPE) {
        return setValue(key, qx::string(value), create, mode);
    }
    // Joined texts ("a" + b) are std::u16string; they are stored as the text type all readers ask for.
    bool setValue(const qx::string& key, const std::u16string& value, bool create = true, int mode = CS_REPLACE | CS_NEWTYPE) {
        return setGeneric(key, qx::genericValue(qx::string(value)), create, mode);
    }
    bool setGeneric(const qx::string& key, const qx::genericValue& value, bool create = true,
                    int mode = CS_REPLACE | CS_NEWTYPE);

    // Reads the entry converted to T; false (out untouched) when missing or not convertible.
    template <class T>
    bool getValue(const qx::string& key, T& out, bool caseSensitive = false) const {
        const qx::genericValue* v = find(key, caseSensitive);
        return v && v->getValue(out);
    }
    const qx::genericValue* find(const qx::string& key, bool caseSensitive = false) const;
    bool contains(const qx::string& key, bool caseSensitive = false) const { return find(key, caseSensitive) != nullptr; }
    bool erase(const qx::string& key, bool caseSensitive = true);

    size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }
    void clear() { mEntries.clear(); mExact.clear(); mFolded.clear(); }
    const std::vector<std::pair<qx::string, qx::genericValue>>& entries() const { return mEntries; }
    // Each entry's value as text (empty when it does not convert).
    qx::string text(size_t index) const;

private:
    // The entry's index; -1 when there is none.
    std::ptrdiff_t position(const qx::string& key, bool caseSensitive) const;
    void reindex();
    // Enters entry k into both tables (grown first when they are half full).
    void index(size_t k);
    std::vector<std::pair<qx::string, qx::genericValue>> mEntries;
    // From a few entries on, two open-addressing tables of entry positions plus one (0: free):
    // by exact name, and by name ignoring case, each to the first entry of that spelling. They
    // hold no copies of the names. Smaller sets (most of them) are searched, which costs less
    // than indexing them.
    std::vector<uint32_t> mExact, mFolded;
};

// Sections in order of appearance, each a configSet. The section with the empty name holds
// the keys that stand before the first header.
class QXUTILS_API configStructure {
public:
    size_t sectionCount() const { return mSections.size(); }
    // -1 when there is none.
    int sectionIdx(const qx::string& name, bool caseSensitive = false) const;
    // By index; throws unexpectedErrorException when out of range.
    configSet& section(size_t index);
    const configSet& section(size_t index) const;
    const qx::string& sectionName(size_t index) const;
    // By name; create adds a missing one at the end, otherwise a missing one throws
    // unexpectedErrorException.
    configSet& section(const qx::string& name, bool create, bool caseSensitive = false);
    // The value as text; false when section or key is missing.
    bool value(const qx::string& sectionName, const qx::string& key, qx::string& out, bool caseSensitive = false) const;
    void clear() { mSections.clear(); mIndex.clear(); mLowerIndex.clear(); }

private:
    std::vector<std::pair<qx::string, configSet>> mSections;
    // As in configSet: a lookup costs the same however many sections there are.
    std::unordered_map<qx::string, size_t> mIndex, mLowerIndex;
};

class QXUTILS_API keyValueFileReader {
public:
    keyValueFileReader(const qx::file& f, const qx::string& separator, const qx::string& comment);
    virtual ~keyValueFileReader() = default;
    // The lines are views into the reader's own copy of the text.
    keyValueFileReader(const keyValueFileReader&) = delete;
    keyValueFileReader& operator=(const keyValueFileReader&) = delete;

    // Loads the file. Throws fileNotFoundException / readFileException.
    void open();
    // Loads the bytes as if the file held them.
    void open(std::string_view bytes);
    bool isOpen() const { return mOpen; }
    // Whether the loaded text was read as UTF-8 (else as Windows-1252).
    bool readAsUtf8() const { return mUtf8; }
    // Moves to the line after the next section header; false when none is left.
    bool readSection(qx::string& name);
    // The next pair of the current section; false at the next header or the end.
    bool readKey(qx::string& key, qx::string& value);
    // Back to a line index (0: the start).
    void rewind(size_t line = 0) { mLine = line; }
    void close();

    // Opens, reads every pair into out (pairs before the first header under the empty name,
    // which then comes first) and closes.
    void read(configStructure& out);
    // The same from bytes read before (open(bytes)).
    void read(std::string_view bytes, configStructure& out);
    // The same with all sections folded into one set (a later key replaces an earlier one).
    void read(configSet& out);

protected:
    // Splits one pair line; false when it holds none.
    virtual bool splitPair(std::u16string_view line, qx::string& key, qx::string& value) const;
    qx::string mSeparator;

private:
    // Every pair of the loaded text into out, then closes.
    void readOpened(configStructure& out);
    bool isHeader(std::u16string_view line, qx::string* name) const;
    bool isSkipped(std::u16string_view line) const;
    qx::file mFile;
    qx::string mComment;
    qx::string mText;
    std::vector<std::u16string_view> mLines;
    size_t mLine = 0;
    bool mOpen = false;
    bool mUtf8 = true;
};

// ";" comments, "=" separators.
class QXUTILS_API iniFileReader : public keyValueFileReader {
public:
    explicit iniFileReader(const qx::file& f) : keyValueFileReader(f, u"=", u";") {}
};

// "#" comments; key and value separated by blanks or tabs.
class QXUTILS_API cfgFileReader : public keyValueFileReader {
public:
    explicit cfgFileReader(const qx::file& f) : keyValueFileReader(f, u" ", u"#") {}
protected:
    bool splitPair(std::u16string_view line, qx::string& key, qx::string& value) const override;
};

// ";" comments, ":=" separators.
class QXUTILS_API pcfFileReader : public keyValueFileReader {
public:
    explicit pcfFileReader(const qx::file& f) : keyValueFileReader(f, u":=", u";") {}
};

// Writes UTF-8 without a byte-order mark, lines ending in CRLF so that the files read the same
// on every system of the product.
class QXUTILS_API keyValueFileWriter {
public:
    keyValueFileWriter(const qx::file& f, const qx::string& separator, const qx::string& comment);
    virtual ~keyValueFileWriter();
    keyValueFileWriter(const keyValueFileWriter&) = delete;
    keyValueFileWriter& operator=(const keyValueFileWriter&) = delete;

    // replace: write the file anew, else append. Throws writeFileException.
    void open(bool replace = true);
    // A non-empty comment goes on its own comment line before the entry. Texts with line breaks,
    // and keys holding the separator, throw writeFileException (they would not read back).
    void writeSection(const qx::string& name, const qx::string& comment = qx::string());
    void writeKey(const qx::string& key, const qx::string& value, const qx::string& comment = qx::string());
    // Throws writeFileException when the data did not reach the file.
    void close();
    // Opens anew, writes every section (the empty-named one without a header) and closes.
    void write(const configStructure& in);

private:
    void line(const qx::string& text);
    void open(int how);
    qx::file mFile;
    qx::string mSeparator, mComment;
    // Flushes the lines held so far (last: no more follow); false when that fails.
    bool flush(bool last);
    int mFd = -1;
    std::string mPending;  // lines not yet written: the file gets them in one call at close
    bool mFailed = false;
    bool mStarted = false;
    // write: the old file is still whole, mOldSize bytes long, until the first flush.
    bool mOverwrite = false;
    uint64_t mOldSize = 0;
};

class QXUTILS_API iniFileWriter : public keyValueFileWriter {
public:
    explicit iniFileWriter(const qx::file& f) : keyValueFileWriter(f, u"=", u";") {}
};

class QXUTILS_API cfgFileWriter : public keyValueFileWriter {
public:
    explicit cfgFileWriter(const qx::file& f) : keyValueFileWriter(f, u" ", u"#") {}
};

// Every pair of the file as iniFileReader (cfg false) or cfgFileReader reads it, shared. The
// file is read at every call, but parsed only when its bytes differ from those of the parse
// kept for it: a file read again and again while it stays the same is parsed once. Throws as
// the reader's open does.
QXUTILS_API std::shared_ptr<const configStructure> readKeyValueFileKept(const qx::file& f, bool cfg);

} // namespace qx
