#include "qx/config.h"

#include "qx/exception.h"

namespace qx {

namespace {

// The first entry of a name stays the one found, as a front-to-back search would find it.
void addName(std::unordered_map<qx::string, size_t>& exact, std::unordered_map<qx::string, size_t>& lower,
             const qx::string& name, size_t index) {
    exact.emplace(name, index);
    lower.emplace(name.lower(), index);
}

const size_t* findName(const std::unordered_map<qx::string, size_t>& exact,
                       const std::unordered_map<qx::string, size_t>& lower, const qx::string& name,
                       bool caseSensitive) {
    const auto& index = caseSensitive ? exact : lower;
    auto it = index.find(caseSensitive ? name : name.lower());
    return it == index.end() ? nullptr : &it->second;
}

const std::u16string_view blanks = u" \t";

qx::string trimmed(const qx::string& s) {
    qx::string t = s;
    t.trim(blanks);
    return t;
}

} // namespace

namespace {
// Sets smaller than this are searched instead of indexed.
constexpr size_t kIndexedFrom = 8;
}

std::ptrdiff_t configSet::position(const qx::string& key, bool caseSensitive) const {
    if (mEntries.size() >= kIndexedFrom) {
        // The exact spelling wins over another entry that differs only in case.
        auto it = mIndex.find(key);
        if (it != mIndex.end()) return static_cast<std::ptrdiff_t>(it->second);
        if (caseSensitive) return -1;
        const size_t* i = findName(mIndex, mLowerIndex, key, false);
        return i ? static_cast<std::ptrdiff_t>(*i) : -1;
    }
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].first == key) return static_cast<std::ptrdiff_t>(i);
    if (caseSensitive) return -1;
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].first.sameIgnoringCase(key)) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

bool configSet::setGeneric(const qx::string& key, const qx::genericValue& value, bool create, int mode) {
    const std::ptrdiff_t at = position(key, true);
    if (at < 0) {
        if (!create) return false;
        mEntries.emplace_back(key, value);
        if (mEntries.size() == kIndexedFrom) reindex();
        else if (mEntries.size() > kIndexedFrom) addName(mIndex, mLowerIndex, key, mEntries.size() - 1);
        return true;
    }
    if (!(mode & CS_REPLACE)) return false;
    qx::genericValue& held = mEntries[static_cast<size_t>(at)].second;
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

const qx::genericValue* configSet::find(const qx::string& key, bool caseSensitive) const {
    const std::ptrdiff_t at = position(key, caseSensitive);
    return at < 0 ? nullptr : &mEntries[static_cast<size_t>(at)].second;
}

void configSet::reindex() {
    mIndex.clear();
    mLowerIndex.clear();
    if (mEntries.size() < kIndexedFrom) return;
    for (size_t k = 0; k < mEntries.size(); ++k) addName(mIndex, mLowerIndex, mEntries[k].first, k);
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
    reindex();
    return true;
}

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
    return const_cast<configStructure*>(this)->section(index);
}

const qx::string& configStructure::sectionName(size_t index) const {
    if (index >= mSections.size())
        throw unexpectedErrorException(u"configStructure: no section %d (of %d)", static_cast<int>(index),
                                       static_cast<int>(mSections.size()));
    return mSections[index].first;
}

configSet& configStructure::section(const qx::string& name, bool create, bool caseSensitive) {
    int idx = sectionIdx(name, caseSensitive);
    if (idx >= 0) return mSections[static_cast<size_t>(idx)].second;
    if (!create) throw unexpectedErrorException(u"configStructure: no section \"%s\"", name.c_str());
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
    std::vector<unsigned char> bytes = mFile.readBytes();
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    qx::string text;
    try { text = qx::string::fromUtf8(raw); }
    catch (const qx::exception&) { text = qx::string::fromCp1252(raw); }
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find_first_of(u"\r\n", i);
        if (j == qx::string::npos) { mLines.push_back(text.substr(i)); break; }
        mLines.push_back(text.substr(i, j - i));
        i = j + ((text[j] == u'\r' && j + 1 < text.size() && text[j + 1] == u'\n') ? 2 : 1);
    }
    mLine = 0;
    mOpen = true;
}

void keyValueFileReader::close() {
    mLines.clear();
    mLine = 0;
    mOpen = false;
}

bool keyValueFileReader::isHeader(const qx::string& line, qx::string* name) {
    qx::string t = trimmed(line);
    if (t.size() < 2 || t.front() != u'[' || t.back() != u']') return false;
    if (name) *name = trimmed(t.substr(1, t.size() - 2));
    return true;
}

bool keyValueFileReader::isSkipped(const qx::string& line) const {
    qx::string t = trimmed(line);
    return t.empty() || (!mComment.empty() && t.startsWith(mComment));
}

bool keyValueFileReader::readSection(qx::string& name) {
    while (mLine < mLines.size()) {
        const qx::string& l = mLines[mLine++];
        if (!isSkipped(l) && isHeader(l, &name)) return true;
    }
    return false;
}

bool keyValueFileReader::readKey(qx::string& key, qx::string& value) {
    while (mLine < mLines.size()) {
        const qx::string& l = mLines[mLine];
        if (isSkipped(l)) { ++mLine; continue; }
        if (isHeader(l, nullptr)) return false;
        ++mLine;
        if (splitPair(l, key, value)) return true;
    }
    return false;
}

bool keyValueFileReader::splitPair(const qx::string& line, qx::string& key, qx::string& value) const {
    size_t p = line.find(mSeparator);
    if (p == qx::string::npos) return false;
    qx::string k = trimmed(line.substr(0, p));
    if (k.empty()) return false;
    key = k;
    value = trimmed(line.substr(p + mSeparator.size()));
    return true;
}

bool cfgFileReader::splitPair(const qx::string& line, qx::string& key, qx::string& value) const {
    qx::string t = trimmed(line);
    size_t p = t.find_first_of(blanks);
    if (p == qx::string::npos) return false;
    key = t.substr(0, p);
    value = trimmed(t.substr(p));
    return true;
}

void keyValueFileReader::read(configStructure& out) {
    open();
    qx::string key, value;
    // Pairs before the first header first, so that they are section 0 when present.
    while (readKey(key, value)) out.section(qx::string(), true, true).setValue(key, value);
    qx::string name;
    while (readSection(name)) {
        configSet& s = out.section(name, true, true);
        while (readKey(key, value)) s.setValue(key, value);
    }
    close();
}

void keyValueFileReader::read(configSet& out) {
    configStructure all;
    read(all);
    for (size_t i = 0; i < all.sectionCount(); ++i)
        for (const auto& e : all.section(i).entries()) out.setGeneric(e.first, e.second);
}

keyValueFileWriter::keyValueFileWriter(const qx::file& f, const qx::string& separator, const qx::string& comment)
    : mFile(f), mSeparator(separator), mComment(comment) {}

keyValueFileWriter::~keyValueFileWriter() {
    if (mStream) std::fclose(mStream);
}

void keyValueFileWriter::open(bool replace) {
    if (mStream) { std::fclose(mStream); mStream = nullptr; }
    mStream = mFile.empty() ? nullptr : std::fopen(mFile.utf8().c_str(), replace ? "wb" : "ab");
    if (!mStream) throw writeFileException(mFile.fullName());
    mFailed = false;
    mStarted = false;
}

void keyValueFileWriter::line(const qx::string& text) {
    if (!mStream) throw writeFileException(mFile.fullName());
    std::string u = text.toUtf8();
    u += "\r\n";
    if (std::fwrite(u.data(), 1, u.size(), mStream) != u.size()) mFailed = true;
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
    refuseUnwritable(mFile, !mSeparator.empty() && key.find(mSeparator) != qx::string::npos,
                     "the separator in a key");
    mStarted = true;
    if (!comment.empty()) line(mComment + u" " + comment);
    line(key + mSeparator + value);
}

void keyValueFileWriter::close() {
    if (!mStream) return;
    bool bad = std::fclose(mStream) != 0 || mFailed;
    mStream = nullptr;
    if (bad) throw writeFileException(mFile.fullName());
}

void keyValueFileWriter::write(const configStructure& in) {
    open(true);
    for (size_t i = 0; i < in.sectionCount(); ++i) {
        const qx::string& name = in.sectionName(i);
        if (!name.empty() || i > 0) writeSection(name);
        const configSet& s = in.section(i);
        for (size_t k = 0; k < s.size(); ++k) writeKey(s.entries()[k].first, s.text(k));
    }
    close();
}

} // namespace qx
