// Finding the construction info of an STL, loading it and the tooth numbers it gives.
#include "caseXml.h"
#include "partFields.h"
#include "partLoaderExocad.h"
#include "qx/convert.h"

namespace qxdental {

namespace {

// Both suffixes are compared with lower-cased names, so they must stay lower case here. A name
// that ends in the longer one does not end in the shorter one, so the two listings made in
// findConstructionInfo never share a file.
constexpr std::u16string_view kCi = u".constructioninfo";
constexpr std::u16string_view kCiXml = u".constructioninfo.xml";

// The folder's files whose lower-cased name ends in `suffix`, in listing order (by name).
std::vector<qx::file> listEndingIn(const qx::directory& folder, std::u16string_view suffix) {
    std::vector<qx::file> out;
    for (qx::fileIterator it = folder.fileIt(qx::string(), qx::DI_HIDDEN | qx::DI_SYSTEM); !it.atEnd(); it.next()) {
        const qx::file f = it.entry();
        if (f.name().name().lower().endsWith(suffix)) out.push_back(f);
    }
    return out;
}

bool beginsWith(const qx::string& s, std::u16string_view prefix) { return s.startsWith(prefix); }

// Cuts one occurrence of `tail`; a text with another ending stays as it is, which the callers rely
// on for names that don't follow the pattern.
void deleteTrailingText(qx::string& s, std::u16string_view tail) {
    if (s.endsWith(tail)) s.resize(s.size() - tail.size());
}

} // namespace

// Matches by prefix: the STL's name must begin with the case's name. Both loops run, so a match on
// the ".xml" form replaces one on the plain form; within each form the first file in listing order
// wins. Without a match `found` keeps what the caller put in, and the result says whether that
// file exists.
bool partLoaderExocad::findConstructionInfo(const qx::file& stlFile, qx::file& found) {
    const qx::string s = stlFile.name().name(qx::FN_NOEXT).lower();
    const qx::directory folder(stlFile.name().path());

    for (const qx::file& c : listEndingIn(folder, kCi)) {
        const qx::string n = c.name().name(qx::FN_NOEXT).lower();
        // With "case1.constructioninfo", n is "case1", so "case1-11.stl" passes the first test and
        // "m-center_case1-11.stl" the second. The ".xml" loop below has no such second form.
        if (beginsWith(s, n) || beginsWith(s, u"m-center_" + n)) {
            found = c;
            break;
        }
    }
    for (const qx::file& c : listEndingIn(folder, kCiXml)) {
        qx::string n = c.name().name(qx::FN_NOEXT).lower();
        // Taking off the extension leaves "case1.constructioninfo", which is cut to "case1". A
        // file named just ".constructioninfo.xml" keeps its text, because an empty prefix would
        // match every STL in the folder.
        if (!n.startsWith(kCi)) deleteTrailingText(n, kCi);
        if (beginsWith(s, n)) {
            found = c;
            break;
        }
    }
    return found.exists();
}

// True means that at least one tooth number was found, not merely that the document loaded: after
// false the new document can still be in place. If the file doesn't exist, the earlier document
// and numbers stay untouched.
bool partLoaderExocad::loadConstructionInfo(const qx::file& ciFile) {
    if (!ciFile.exists()) return false;
    m_toothNumbers.clear();
    // A new object for each load: findConstructionFileEntry compares document pointers to notice
    // that its index is out of date, so reloading into the same object would leave old entries in
    // use.
    m_constructionInfo = qx::xmlDocument::createXmlDocument();
    m_constructionInfo->load(ciFile, false);

    const casexml::node list = casexml::child(m_constructionInfo->root(), u"ConstructionFileList");
    const qx::string stlName = m_file.name().name().lower();
    for (const casexml::node& entry : casexml::childrenNamed(list, u"constructionfile")) {
        const casexml::node fileName = casexml::child(entry, u"Filename");
        if (!fileName) continue;
        const qx::string f = fileName->text().lower();
        // Several entries can belong to one STL, and their numbers add up in m_toothNumbers. With
        // partial frameworks in use, "case1-upperjaw-partialframework_cad.stl" has the stem
        // "case1" and so also takes the numbers of an entry for "case1-11.stl".
        bool belongs = stlName == f;
        if (!belongs && partialFrameworksInUse())
            belongs = beginsWith(f, partialFrameworkStem(m_file));
        if (!belongs) continue;
        if (!casexml::toothNumberTexts(entry, m_toothNumbers)) break;
    }
    // File names are the fallback only; a single number from the entries is enough to leave them
    // unread.
    if (m_toothNumbers.empty()) toothNumbersFromFileNames(m_file, ciFile, m_toothNumbers);
    return !m_toothNumbers.empty();
}

bool partialFrameworksInUse() {
    return partTypeSet::useExtendedParttypes(partType(partTypes::upperPartial)) ||
           partTypeSet::useExtendedParttypes(partType(partTypes::lowerPartial));
}

qx::string partialFrameworkStem(const qx::file& stlFile) {
    qx::string t = stlFile.name().name(qx::FN_NOEXT).lower();
    struct rule { std::u16string_view contains, tail; };
    // The first rule whose text occurs wins, so the general one must come last: it also occurs in
    // the jaw names and would turn "case1-lowerjaw-partialframework_cad" into "case1-lowerjaw"
    // instead of "case1".
    static constexpr rule rules[] = {
        {u"lowerjaw-partialframework", u"-lowerjaw-partialframework_cad"},
        {u"upperjaw-partialframework", u"-upperjaw-partialframework_cad"},
        {u"partialframework", u"-partialframework_cad"},
    };
    for (const rule& r : rules)
        if (t.find(r.contains) != qx::string::npos) {
            deleteTrailingText(t, r.tail);
            break;
        }
    return t;
}

// Appends to `list` without clearing it. For "case1-11-12_cad.stl" and
// "case1.constructioninfo.xml", removing "case1" and the leading dash leaves "11-12_cad"; the
// pieces "11" and "12_cad" then give "11" and "12".
void toothNumbersFromFileNames(const qx::file& stlFile, const qx::file& caseFile, std::vector<qx::string>& list) {
    qx::string r = stlFile.name().name(qx::FN_NOEXT);
    // The case's own name: "case.constructioninfo.xml" names the case "case", not
    // "case.constructioninfo", or every number before the last would be lost.
    qx::string caseName = caseFile.name().name(qx::FN_NOEXT);
    // The lowered copy serves the test only. The cut is made on the original spelling, since r
    // isn't lowered either when the case name is removed from it. The size test keeps a name made
    // up of the suffix alone from becoming empty.
    const qx::string lowered = caseName.lower();
    if (lowered.endsWith(kCi) && lowered.size() > kCi.size()) caseName.resize(caseName.size() - kCi.size());
    r.replace(caseName, u"");
    r.deleteLeading(u"_");
    r.deleteLeading(u"-");

    std::vector<qx::string> pieces;
    r.splitAt(u'-', pieces, true);
    for (qx::string& piece : pieces) {
        const size_t cut = piece.find(u'_');
        if (cut != qx::string::npos) piece.resize(cut);
        int n = 0;
        if (!qx::dtconvert(n, piece)) continue;
        const int tens = n / 10;
        const int units = n - 10 * tens;
        // Accepts a first digit of 1 to 4 and a second of 1 to 8: 48 splits into 4 and 8 and
        // passes, while 19, 20 and 51 are dropped. The text is stored, not the number.
        if (tens >= 1 && tens <= 4 && units >= 1 && units <= 8) list.push_back(piece);
    }
}

// Looks the part up in an index of lower-cased file names, built on the first call after a load
// and reused until the document changes. `entry` is written only when the result is true.
bool partLoaderExocad::findConstructionFileEntry(const qx::refPtr<part>& p, qx::refPtr<qx::xmlNode>& entry) const {
    if (!p || !m_constructionInfo) return false;
    if (m_entries.document.get() != m_constructionInfo.get()) {
        entryIndex index;
        index.document = m_constructionInfo;
        const casexml::node list = casexml::child(m_constructionInfo->root(), u"ConstructionFileList");
        for (const casexml::node& e : casexml::childrenNamed(list, u"constructionfile"))
            if (const casexml::node fileName = casexml::child(e, u"Filename")) {
                index.anyNamed = true;
                index.byName.emplace(fileName->text().lower(), e);
            }
        // Assigned only once the index is complete, so an exception while reading the entries
        // leaves the previous index whole.
        m_entries = std::move(index);
    }
    // The part's file name is read only where an entry has a name to compare it with.
    if (!m_entries.anyNamed) return false;
    // "modelfile" is the name with extension that createPart stored; it is lowered here because
    // the keys were lowered when the index was built.
    const auto found = m_entries.byName.find(readTextField(*p, u"modelfile").lower());
    if (found == m_entries.byName.end()) return false;
    entry = found->second;
    return true;
}

} // namespace qxdental
