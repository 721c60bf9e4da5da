#include "qx/config.h"

#include "qx/exception.h"

namespace qx {

namespace {

bool sameName(const qx::string& a, const qx::string& b, bool caseSensitive) {
    if (caseSensitive) return a == b;
    return a.size() == b.size() && a.lower() == b.lower();
}

const std::u16string_view blanks = u" \t";

qx::string trimmed(const qx::string& s) {
    qx::string t = s;
    t.trim(blanks);
    return t;
}

} // namespace

bool configSet::setGeneric(const qx::string& key, const qx::genericValue& value, bool create, int mode) {
    auto it = mIndex.find(key);
    if (it == mIndex.end()) {
        if (!create) return false;
        mIndex.emplace(key, mEntries.size());
        mEntries.emplace_back(key, value);
        return true;
    }
    if (!(mode & CS_REPLACE)) return false;
    qx::genericValue& held = mEntries[it->second].second;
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
    auto it = mIndex.find(key);
    if (it != mIndex.end()) return &mEntries[it->second].second;
    if (caseSensitive) return nullptr;
    for (const auto& e : mEntries)
        if (sameName(e.first, key, false)) return &e.second;
    return nullptr;
}

bool configSet::erase(const qx::string& key, bool caseSensitive) {
    for (size_t i = 0; i < mEntries.size(); ++i) {
        if (!sameName(mEntries[i].first, key, caseSensitive)) continue;
        mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(i));
        mIndex.clear();
        for (size_t k = 0; k < mEntries.size(); ++k) mIndex.emplace(mEntries[k].first, k);
        return true;
    }
    return false;
}

qx::string configSet::text(size_t index) const {
    qx::string out;
    if (index < mEntries.size()) mEntries[index].second.getValue(out);
    return out;
}

int configStructure::sectionIdx(const qx::string& name, bool caseSensitive) const {
    for (size_t i = 0; i < mSections.size(); ++i)
        if (sameName(mSections[i].first, name, caseSensitive)) return static_cast<int>(i);
    return -1;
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
