/*
 * Holds settings in memory as sections of typed values and reads and writes them as text files. A
 * configSet keeps its entries in order and adds hash tables once it grows; a configStructure keeps
 * named sections of such sets. The reader loads the whole file, splits it into lines and
 * alternates between readSection and readKey to fill a structure. The writer gathers its output in
 * mPending and reports write errors at close(), so close() has to be called by whoever wants to
 * know. readKeyValueFileKept shares the parsed structure while the file's bytes stay the same.
 */
#include "qx/config.h"
#include "qx/bulkIo.h"

#include <fcntl.h>
#include <unistd.h>
#include <mutex>
#include <utility>
#include <vector>
#include "qx/bytesMemo.h"
#include "qx/exception.h"
#include "writeAll.h"

namespace qx {

namespace {

// The first entry of a name stays the one found, as a front-to-back search would find it.
void addName(std::unordered_map<qx::string, size_t>& exact, std::unordered_map<qx::string, size_t>& lower,
             const qx::string& name, size_t index) {
    exact.emplace(name, index);
    lower.emplace(name.lower(), index);
}

// Returns null when the name is unknown. Without caseSensitive only the lower-case index is asked,
// so of [ab] and [AB] the first added is found, even for the exact spelling of the other.
const size_t* findName(const std::unordered_map<qx::string, size_t>& exact,
                       const std::unordered_map<qx::string, size_t>& lower, const qx::string& name,
                       bool caseSensitive) {
    const auto& index = caseSensitive ? exact : lower;
    auto it = index.find(caseSensitive ? name : name.lower());
    return it == index.end() ? nullptr : &it->second;
}

const std::u16string_view blanks = u" \t";

std::u16string_view trimmed(std::u16string_view s) {
    const size_t from = s.find_first_not_of(blanks);
    // A text of blanks alone ends here; the line below needs at least one other unit.
    if (from == std::u16string_view::npos) return {};
    return s.substr(from, s.find_last_not_of(blanks) - from + 1);
}

} // namespace

namespace {

// Sets smaller than this are searched instead of indexed.
constexpr size_t kIndexedFrom = 8;

// FNV-1a over the code units; folded, bit 5 is set in every unit below 256, which maps each
// letter the library's lower-casing folds (ASCII and Latin-1) onto its lower-case form, so
// names that differ only in case hash alike.
uint64_t nameHash(std::u16string_view s, bool folded) {
    uint64_t h = 14695981039346656037ull;
    for (char16_t c : s) {
        // 'A' (0x41) becomes 'a' (0x61). Units that are no letters can fall together too, as '@'
        // and '`' do, which costs only a comparison, since slotFor checks the names themselves.
        if (folded && c < 256) c |= 0x20;
        h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

// The slot that holds an entry matching name, or the free slot where the probe ends.
template <class Same>
size_t slotFor(const std::vector<uint32_t>& table, std::u16string_view name, bool folded, Same&& same) {
    // The mask replaces a division and is right only for a power of two, which reindex() sees to.
    const size_t mask = table.size() - 1;
    // Slots hold the entry number plus one, with 0 for free. The probe wraps at the end and stops
    // only at a match or a free slot, so a full table would make it run for ever.
    for (size_t i = nameHash(name, folded) & mask;; i = (i + 1) & mask)
        if (table[i] == 0 || same(table[i] - 1)) return i;
}

} // namespace

// Returns the entry's index or -1. Small sets are scanned and larger ones go through the tables;
// both ways must give the same answer, an exact match first and then the first entry in another
// case.
std::ptrdiff_t configSet::position(const qx::string& key, bool caseSensitive) const {
    if (mEntries.size() >= kIndexedFrom) {
        // The exact spelling wins over another entry that differs only in case.
        const uint32_t e = mExact[slotFor(mExact, key, false, [&](size_t k) { return mEntries[k].first == key; })];
        if (e != 0) return static_cast<std::ptrdiff_t>(e - 1);
        if (caseSensitive) return -1;
        const uint32_t f =
            mFolded[slotFor(mFolded, key, true, [&](size_t k) { return mEntries[k].first.sameIgnoringCase(key); })];
        return f != 0 ? static_cast<std::ptrdiff_t>(f - 1) : -1;
    }
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].first == key) return static_cast<std::ptrdiff_t>(i);
    if (caseSensitive) return -1;
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].first.sameIgnoringCase(key)) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// Enters entry k into both tables, or rebuilds them when they would be more than half full. The
// entry must already be in mEntries, because a rebuild takes all entries from there.
void configSet::index(size_t k) {
    // The eighth entry finds the tables empty, as 16 > 0, and gets 32 slots. These last up to 16
    // entries; the 17th, with 34 > 32, leads to 128 slots.
    if (2 * (k + 1) > mExact.size()) {
        reindex();
        return;
    }
    const qx::string& name = mEntries[k].first;
    // An entry of that spelling already there stays the one found.
    uint32_t& e = mExact[slotFor(mExact, name, false, [&](size_t j) { return mEntries[j].first == name; })];
    if (e == 0) e = static_cast<uint32_t>(k + 1);
    uint32_t& f = mFolded[slotFor(mFolded, name, true, [&](size_t j) { return mEntries[j].first.sameIgnoringCase(name); })];
    if (f == 0) f = static_cast<uint32_t>(k + 1);
}

bool configSet::setGeneric(const qx::string& key, const qx::genericValue& value, bool create, int mode) {
    // Always by exact spelling, so "Key" and "KEY" can be two entries of one set.
    const std::ptrdiff_t at = position(key, true);
    if (at < 0) {
        if (!create) return false;
        mEntries.emplace_back(key, value);
        if (mEntries.size() >= kIndexedFrom) index(mEntries.size() - 1);
        return true;
    }
    if (!(mode & CS_REPLACE)) return false;
    qx::genericValue& held = mEntries[static_cast<size_t>(at)].second;
    // With CS_NEWTYPE, or when nothing is held yet, the new value brings its own type. Otherwise
    // the held type stays and the value is converted to it.
    if ((mode & CS_NEWTYPE) || held.isEmpty()) { held = value; return true; }
    if (value.isEmpty()) return false;
    // Into the held type through the conversion registry.
    qx::genericValue converted = held;
    if (!typeconvert::typeConversionManager::instance()->convert(
            converted.type(), const_cast<void*>(converted.data()), value.type(), value.data()))
        return false;
    held = std::move(converted);
    return true;
}

// Returns null when there is no such key. The pointer leads into the set's own entries, so do not
// keep it across adding or erasing.
const qx::genericValue* configSet::find(const qx::string& key, bool caseSensitive) const {
    const std::ptrdiff_t at = position(key, caseSensitive);
    return at < 0 ? nullptr : &mEntries[static_cast<size_t>(at)].second;
}

void configSet::reindex() {
    mExact.clear();
    mFolded.clear();
    // Small sets keep empty tables, and position() does not look at them then.
    if (mEntries.size() < kIndexedFrom) return;
    // At most a quarter full after a rebuild, so that it lasts while the set doubles.
    size_t slots = 16;
    while (slots < 4 * mEntries.size()) slots *= 2;
    mExact.assign(slots, 0);
    mFolded.assign(slots, 0);
    // index() does not come back here: with at least 4 slots an entry, its limit of half full is
    // not reached.
    for (size_t k = 0; k < mEntries.size(); ++k) index(k);
}

bool configSet::erase(const qx::string& key, bool caseSensitive) {
    // Case-blind: the first entry of any case, as a search from the front finds it.
    std::ptrdiff_t at = -1;
    if (caseSensitive) {
        at = position(key, true);
    } else {
        for (size_t i = 0; i < mEntries.size() && at < 0; ++i)
            if (mEntries[i].first.sameIgnoringCase(key)) at = static_cast<std::ptrdiff_t>(i);
    }
    if (at < 0) return false;
    mEntries.erase(mEntries.begin() + at);
    // The entries behind the erased one have moved up, so the numbers stored in the tables are no
    // longer right and all are entered again.
    reindex();
    return true;
}

// An index beyond the end, like a value that gives no text, results in an empty string rather than
// an exception.
qx::string configSet::text(size_t index) const {
    qx::string out;
    if (index < mEntries.size()) mEntries[index].second.getValue(out);
    return out;
}

int configStructure::sectionIdx(const qx::string& name, bool caseSensitive) const {
    const size_t* i = findName(mIndex, mLowerIndex, name, caseSensitive);
    return i ? static_cast<int>(*i) : -1;
}

configSet& configStructure::section(size_t index) {
    if (index >= mSections.size())
        throw unexpectedErrorException(u"configStructure: no section %d (of %d)", static_cast<int>(index),
                                       static_cast<int>(mSections.size()));
    return mSections[index].second;
}

const configSet& configStructure::section(size_t index) const {
    // Uses the range check of the other overload. The cast changes nothing, as the result goes out
    // as const again.
    return const_cast<configStructure*>(this)->section(index);
}

const qx::string& configStructure::sectionName(size_t index) const {
    if (index >= mSections.size())
        throw unexpectedErrorException(u"configStructure: no section %d (of %d)", static_cast<int>(index),
                                       static_cast<int>(mSections.size()));
    return mSections[index].first;
}

// Finds a section by name. A missing one is added at the end with create, and is an exception
// without it.
configSet& configStructure::section(const qx::string& name, bool create, bool caseSensitive) {
    int idx = sectionIdx(name, caseSensitive);
    if (idx >= 0) return mSections[static_cast<size_t>(idx)].second;
    if (!create) throw unexpectedErrorException(u"configStructure: no section \"%s\"", name.c_str());
    // The size before the addition is the index the new section gets, so this has to come before
    // emplace_back.
    addName(mIndex, mLowerIndex, name, mSections.size());
    mSections.emplace_back(name, configSet());
    return mSections.back().second;
}

bool configStructure::value(const qx::string& sectionName, const qx::string& key, qx::string& out,
                            bool caseSensitive) const {
    int idx = sectionIdx(sectionName, caseSensitive);
    return idx >= 0 && mSections[static_cast<size_t>(idx)].second.getValue(key, out, caseSensitive);
}

keyValueFileReader::keyValueFileReader(const qx::file& f, const qx::string& separator, const qx::string& comment)
    : mSeparator(separator), mFile(f), mComment(comment) {}

void keyValueFileReader::open() {
    close();
    // The bytes may go when this method returns, because open(raw) decodes them into mText.
    const std::vector<unsigned char> bytes = mFile.readBytes();
    open(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Decodes the bytes and cuts them into lines. Bytes that are not valid UTF-8 are taken as
// Windows-1252, and mUtf8 tells which it was.
void keyValueFileReader::open(std::string_view raw) {
    close();
    // The byte order mark would otherwise become part of the first line and hide a header or key
    // there.
    if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    mUtf8 = true;
    try { mText = qx::string::fromUtf8(raw); }
    catch (const qx::exception&) {
        mText = qx::string::fromCp1252(raw);
        mUtf8 = false;
    }
    // Lines are views into the text, which stays put until close.
    const std::u16string_view text = mText;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find_first_of(u"\r\n", i);
        if (j == std::u16string_view::npos) { mLines.push_back(text.substr(i)); break; }
        mLines.push_back(text.substr(i, j - i));
        // CR LF counts as one line end, a single CR or LF as one each. So "a\r\n\nb" gives a, an
        // empty line and b, and a line end at the very end adds no further line.
        i = j + ((text[j] == u'\r' && j + 1 < text.size() && text[j + 1] == u'\n') ? 2 : 1);
    }
    mLine = 0;
    mOpen = true;
}

void keyValueFileReader::close() {
    // The views go before the text they look into.
    mLines.clear();
    mText.clear();
    mLine = 0;
    mOpen = false;
}

// Tells whether the line is a section head and, if name is given, stores the trimmed name; "[]"
// gives an empty one.
bool keyValueFileReader::isHeader(std::u16string_view line, qx::string* name) const {
    std::u16string_view t = trimmed(line);
    if (t.size() < 2 || t.front() != u'[') return false;
    // "[name] ; note": Windows takes a comment after a section head, and so do we.
    for (size_t at = 0; t.back() != u']' && !mComment.empty() && (at = t.find(mComment, at + 1)) != t.npos;)
        if (const std::u16string_view head = trimmed(t.substr(0, at)); head.back() == u']') t = head;
    if (t.size() < 2 || t.back() != u']') return false;
    if (name) name->assign(trimmed(t.substr(1, t.size() - 2)));
    return true;
}

bool keyValueFileReader::isSkipped(std::u16string_view line) const {
    const std::u16string_view t = trimmed(line);
    return t.empty() || (!mComment.empty() && t.substr(0, mComment.size()) == std::u16string_view(mComment));
}

// Moves on to the next header and steps over it. Keys not yet read on the way are passed over.
bool keyValueFileReader::readSection(qx::string& name) {
    while (mLine < mLines.size()) {
        const std::u16string_view l = mLines[mLine++];
        if (!isSkipped(l) && isHeader(l, &name)) return true;
    }
    return false;
}

// Gives the next pair of the current section. Lines that form no pair are passed over without an
// error.
bool keyValueFileReader::readKey(qx::string& key, qx::string& value) {
    while (mLine < mLines.size()) {
        const std::u16string_view l = mLines[mLine];
        if (isSkipped(l)) { ++mLine; continue; }
        // The header is left unread so that the next readSection finds it.
        if (isHeader(l, nullptr)) return false;
        ++mLine;
        if (splitPair(l, key, value)) return true;
    }
    return false;
}

// Splits at the first separator, so with "=" the line "a=b=c" gives the key a and the value "b=c".
// key and value are written only on success.
bool keyValueFileReader::splitPair(std::u16string_view line, qx::string& key, qx::string& value) const {
    const size_t p = line.find(mSeparator);
    if (p == std::u16string_view::npos) return false;
    const std::u16string_view k = trimmed(line.substr(0, p));
    if (k.empty()) return false;
    key.assign(k);
    value.assign(trimmed(line.substr(p + mSeparator.size())));
    return true;
}

// Here the first blank separates: "feed 100 200" gives the key feed and the value "100 200". A
// word without a value is no pair.
bool cfgFileReader::splitPair(std::u16string_view line, qx::string& key, qx::string& value) const {
    const std::u16string_view t = trimmed(line);
    const size_t p = t.find_first_of(blanks);
    if (p == std::u16string_view::npos) return false;
    key.assign(t.substr(0, p));
    value.assign(trimmed(t.substr(p)));
    return true;
}

void keyValueFileReader::read(configStructure& out) {
    open();
    readOpened(out);
}

void keyValueFileReader::read(std::string_view bytes, configStructure& out) {
    open(bytes);
    readOpened(out);
}

void keyValueFileReader::readOpened(configStructure& out) {
    qx::string key, value;
    // Pairs before the first header first, so that they are section 0 when present.
    while (readKey(key, value)) out.section(qx::string(), true, true).setValue(key, value);
    qx::string name;
    while (readSection(name)) {
        // A header that comes again in the same spelling continues the earlier section instead of
        // adding a second one.
        configSet& s = out.section(name, true, true);
        while (readKey(key, value)) s.setValue(key, value);
    }
    close();
}

// Puts the keys of all sections into one set, front to back; the section names are lost.
void keyValueFileReader::read(configSet& out) {
    configStructure all;
    read(all);
    for (size_t i = 0; i < all.sectionCount(); ++i)
        for (const auto& e : all.section(i).entries()) out.setGeneric(e.first, e.second);
}

keyValueFileWriter::keyValueFileWriter(const qx::file& f, const qx::string& separator, const qx::string& comment)
    : mFile(f), mSeparator(separator), mComment(comment) {}

// Writes what is still pending but cannot report a failure; only close() does.
keyValueFileWriter::~keyValueFileWriter() {
    if (mFd < 0) return;
    flush(true);
    ::close(mFd);
}

// Either empties the file or adds to its end. The third way, 0, is used by write() and decides
// about the old content only at the first flush.
void keyValueFileWriter::open(bool replace) { open(replace ? O_TRUNC : O_APPEND); }

void keyValueFileWriter::open(int how) {
    if (mFd >= 0) {
        // A file still open from before gets its pending text first, since mPending is emptied
        // below.
        flush(true);
        ::close(mFd);
    }
    mPending.clear();
    mOldSize = 0;
    // Regular files only: a named pipe under the name held the calculation for ever.
    mFd = mFile.empty() ? -1 : openRegularToWrite(mFile.utf8(), O_WRONLY | O_CREAT | how, 0666, mOldSize);
    if (mFd < 0) throw writeFileException(mFile.fullName());
    mOverwrite = how == 0;
    mFailed = false;
    mStarted = false;
}

bool keyValueFileWriter::flush(bool last) {
    // Only the first flush after open(0) makes this choice. Old content of 900 bytes is simply
    // covered by 1000 new ones, but is cut first if 500 are to follow. When more flushes are to
    // come, the final size is unknown and the file is cut as well.
    if (mOverwrite) {
        mOverwrite = false;
        // Emptied only when old bytes would outlast the new ones: ext4 writes a file cut to
        // nothing out at once when it is closed, and frees its blocks (discarding them on a
        // discard mount) while the caller waits. The same or more bytes go over the old ones.
        if ((!last || mOldSize > mPending.size()) && ::ftruncate(mFd, 0) != 0) {
            mPending.clear();
            return false;
        }
    }
    const bool ok = writeAll(mFd, mPending.data(), mPending.size());
    mPending.clear();
    return ok;
}

void keyValueFileWriter::line(const qx::string& text) {
    if (mFd < 0) throw writeFileException(mFile.fullName());
    text.appendUtf8To(mPending);
    mPending += "\r\n";
    // Text goes out in pieces of about 64 KB. A failed piece is remembered in mFailed, so that
    // close() reports it even if later ones succeed.
    if (mPending.size() >= (1u << 16) && !flush(false)) mFailed = true;
}

namespace {

bool hasLineBreak(const qx::string& s) { return s.find_first_of(u"\r\n") != qx::string::npos; }

// Refused before anything is written: such a text would come back as other lines or pairs.
void refuseUnwritable(const qx::file& f, bool bad, const char* what) {
    if (!bad) return;
    unexpectedErrorException cause(u"%hs", what);
    throw writeFileException(f.fullName(), &cause);
}

} // namespace

void keyValueFileWriter::writeSection(const qx::string& name, const qx::string& comment) {
    refuseUnwritable(mFile, hasLineBreak(name) || hasLineBreak(comment), "a line break in a section name or comment");
    // A blank line between sections, none at the top.
    if (mStarted) line(qx::string());
    mStarted = true;
    if (!comment.empty()) line(mComment + u" " + comment);
    line(u"[" + name + u"]");
}

void keyValueFileWriter::writeKey(const qx::string& key, const qx::string& value, const qx::string& comment) {
    refuseUnwritable(mFile, hasLineBreak(key) || hasLineBreak(value) || hasLineBreak(comment),
                     "a line break in a key, value or comment");
    // The reader splits at the first separator, so the key "a=b" with the value c would come back
    // as a with "b=c". In a value the separator does no harm.
    refuseUnwritable(mFile, !mSeparator.empty() && key.find(mSeparator) != qx::string::npos,
                     "the separator in a key");
    mStarted = true;
    if (!comment.empty()) line(mComment + u" " + comment);
    line(key + mSeparator + value);
}

// Does nothing when no file is open, so a second call is harmless.
void keyValueFileWriter::close() {
    if (mFd < 0) return;
    // flush() stands first so that it runs even when an earlier piece has failed.
    bool bad = !flush(true) || mFailed;
    if (::close(mFd) != 0) bad = true;
    // Reset before the exception, otherwise the destructor would flush and close the descriptor
    // again.
    mFd = -1;
    if (bad) throw writeFileException(mFile.fullName());
}

void keyValueFileWriter::write(const configStructure& in) {
    open(0);
    for (size_t i = 0; i < in.sectionCount(); ++i) {
        const qx::string& name = in.sectionName(i);
        // An unnamed section at the front needs no head, as pairs before the first header are read
        // back into it. Further back it gets "[]", or its keys would join the section before.
        if (!name.empty() || i > 0) writeSection(name);
        const configSet& s = in.section(i);
        for (size_t k = 0; k < s.size(); ++k) writeKey(s.entries()[k].first, s.text(k));
    }
    close();
}

// The file is read on each call; what is saved is the parsing. The result is shared between
// callers and therefore const.
std::shared_ptr<const configStructure> readKeyValueFileKept(const qx::file& f, bool cfg) {
    using parse = std::shared_ptr<const configStructure>;
    // A few: a script may read two or three files in turn while an NC output reads its own.
    static bytesMemo<std::pair<bool, qx::string>, parse> kept(6);
    static std::mutex mutex;
    std::vector<unsigned char> bytes = f.readBytes();
    // The flag belongs to the key because the same bytes give different pairs in the two formats.
    const std::pair<bool, qx::string> key(cfg, f.fullName());
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (parse found = kept.find(key, bytes.data(), bytes.size())) return found;
    }
    // Parsed without holding the lock, so a long file does not block other callers. Two threads
    // may then parse the same file at once, and each gets a complete structure.
    auto parsed = std::make_shared<configStructure>();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (cfg) cfgFileReader(f).read(text, *parsed);
    else iniFileReader(f).read(text, *parsed);
    std::lock_guard<std::mutex> lock(mutex);
    // The bytes are moved only now, because text looks into them during the parse.
    kept.keep(key, std::move(bytes), parsed);
    return parsed;
}

} // namespace qx
