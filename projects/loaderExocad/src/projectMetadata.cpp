// Order data of the case into the part's order object and its material list.
#include "caseXml.h"
#include "partFields.h"
#include "partLoaderExocad.h"

namespace qxdental {

namespace {

// The file name at the end of a path written by Windows or POSIX tools.
qx::string lastComponent(const qx::string& path) {
    // Both "C:\cases\a.stl" and "/cases/a.stl" give "a.stl"; a path that ends in a separator gives
    // an empty name.
    const size_t cut = path.find_last_of(u"\\/");
    return cut == qx::string::npos ? path : qx::string(path.substr(cut + 1));
}

// The file of that name in folder, letter case ignored; empty when there is none.
qx::file fileIgnoringCase(const qx::directory& folder, const qx::string& name) {
    const qx::string wanted = name.lower();
    for (qx::fileIterator it = folder.fileIt(qx::string(), qx::DI_HIDDEN | qx::DI_SYSTEM); !it.atEnd(); it.next())
        if (it.entry().name().name().lower() == wanted) return it.entry();
    return qx::file();
}

} // namespace

// The loop does not stop at a match, so the last matching entry that has a value wins, separately
// for code and name. Without a match both keep what the caller put in.
void partLoaderExocad::materialsOfEntries(const casexml::node& list, const char16_t* entryName, qx::string& code,
                                          qx::string& name) const {
    const qx::string stl = m_file.name().name().lower();
    for (const casexml::node& e : casexml::childrenNamed(list, entryName)) {
        const casexml::node f = casexml::child(e, u"filename");
        if (!f || lastComponent(f->text()).lower() != stl) continue;
        if (const casexml::node m = casexml::child(e, u"material")) code = m->text();
        if (const casexml::node n = casexml::child(e, u"MaterialName")) name = n->text();
    }
}

// Writes go from the general to the specific: first the root of the construction info, then the
// part's own entry, then its tooth in the dental project. A later write to the same order field
// replaces the earlier one, so these blocks must keep their order. Nothing is written when the
// construction info or the tooth numbers are missing.
void partLoaderExocad::copyProjectMetadata(const qx::refPtr<part>& p) {
    qx::file ci;
    if (!findConstructionInfo(m_file, ci) || !loadConstructionInfo(ci) || m_toothNumbers.empty()) return;
    auto write = [&](const char16_t* field, const qx::string& value) { writeOrderField(*p, field, value); };
    const casexml::node root = m_constructionInfo->root();

    // This name also leads to the project file below: "case1.constructionInfo" is paired with
    // "case1.dentalproject".
    const qx::string caseName = ci.name().name(qx::FN_NOEXT);
    write(u"order", caseName);
    qx::string teeth;
    // The blank goes in front of every number but the first: "11" and "12" become "11 12".
    for (const qx::string& t : m_toothNumbers) teeth += (teeth.empty() ? u"" : u" ") + t;
    write(u"teeth", teeth);
    struct copy { const char16_t* field; const char16_t* element; };
    static constexpr copy fromRoot[] = {
        {u"creationdate", u"SaveTime"},       {u"orderid", u"DesignGUID"},          {u"practiceid", u"practiceid"},
        {u"practicename", u"practicename"},   {u"practicecontact", u"practiceemail"}, {u"patientid", u"patientid"},
        {u"patientname", u"patientname"},     {u"cadmaterialcode", u"materialcode"}, {u"cadmaterialname", u"materialname"},
        {u"color", u"color"},                 {u"cadsystem", u"productname"},
    };
    for (const copy& c : fromRoot)
        if (const casexml::node e = casexml::child(root, c.element)) write(c.field, e->text());
    if (const casexml::node scan = casexml::child(casexml::child(root, u"scandataplugins"), u"scandataplugin"))
        write(u"scansystem", scan->text());

    qx::string code, name;
    materialsOfEntries(casexml::child(root, u"ConstructionFileList"), u"constructionfile", code, name);
    if (!name.empty()) write(u"cadmaterialname", name);
    if (!code.empty()) write(u"cadmaterialcode", code);
    // The list starts with the entry's name and code even when they are empty, whereas empty ones
    // are not written to the order.
    std::vector<qx::string> materials{name, code};

    const bool overpress = isOverpress(p), abutment = isAbutment(p);
    const qx::file project = fileIgnoringCase(qx::directory(ci.name().path()), caseName + u".dentalproject");
    // A missing project is no error; the values gathered so far then stand.
    if (!project.empty() && project.exists()) {
        auto doc = qx::xmlDocument::createXmlDocument();
        doc->load(project, false);
        for (const casexml::node& tooth : casexml::childrenNamed(casexml::child(doc->root(), u"teeth"), u"tooth")) {
            const casexml::node number = casexml::child(tooth, u"Number");
            // Only the first tooth number is looked up, compared as text; for a bridge over "11"
            // and "12" the materials come from tooth 11 alone.
            if (!number || number->text() != m_toothNumbers.front()) continue;
            // Overpress is asked first, so a part that is both overpress and abutment takes the
            // overpress elements.
            const char16_t* nameElement = overpress ? u"MaterialNameOverpress" : abutment ? u"MaterialAbutmentName" : u"MaterialName";
            const char16_t* codeElement = overpress ? u"MaterialOverpress" : abutment ? u"MaterialAbutment" : u"Material";
            // The list gets what was written, not the entry's code again.
            if (const casexml::node n = casexml::child(tooth, nameElement)) {
                write(u"cadmaterialname", n->text());
                materials.push_back(n->text());
            }
            if (const casexml::node c = casexml::child(tooth, codeElement)) {
                write(u"cadmaterialcode", c->text());
                materials.push_back(c->text());
            }
            // An overpress part keeps the colour written from the root.
            if (!overpress)
                if (const casexml::node colour = casexml::child(tooth, u"Color")) write(u"color", colour->text());
            break;
        }
    }
    // With a name and a code from the tooth the list has four texts: entry name, entry code, tooth
    // name, tooth code.
    setMaterials(*p, materials);
}

} // namespace qxdental
