// The part-type questions, from the part's construction-file entry and its name.
#include <gtest/gtest.h>
#include "caseFolder.h"

using namespace qxdental;

namespace {

// A part made from `stl` in a case whose construction info lists `entries`.
struct typedPart {
    // Declared first and therefore destroyed last: the folder outlives the loader and the part
    // that refer to files in it.
    caseFolder c;
    qx::refPtr<partLoaderExocad> loader = newLoader();
    qx::refPtr<part> p;
    // The order matters: createPart works on the file given by setFile, and the document is in
    // place before the part is made. With loadDocument false the construction info is still
    // written to disk, but the loader is not told to read it.
    typedPart(const std::string& stl, const std::string& entries, bool loadDocument = true) {
        loader->setFile(c.stl(stl));
        const qx::file ci = c.ci("c.constructioninfo", entries);
        if (loadDocument) loader->loadConstructionInfo(ci);
        loader->createPart(p, 0, false);
    }
};

// Builds an entry for the named STL. The tests also use it for entries of other STLs, which the
// part under test must not take as its own.
std::string own(const std::string& stl, const std::string& inner) { return caseFolder::entry(stl, inner); }

} // namespace

// Asks one question per row. Where an entry matches the part's STL and has a PartType, that value
// decides; without one the file name does. Both the match and the values ignore case.
TEST(PartTypes, NamesAndEntries) {
    using test = bool (partLoaderExocad::*)(const qx::refPtr<part>&) const;
    // A member function pointer lets one loop put different questions to the loader, so a new
    // question needs a new row and no new test.
    struct row {
        const char* what;
        const char* stl;
        std::string entries;
        test question;
        bool expected;
    };
    // The names are matched with care at the end: bridge_cad and Bridge_SLM_CAD count as bridges,
    // bridge_cad_2 does not. The thimble flags accept the word true in any case, while 1 and yes
    // count as false.
    const row rows[] = {
        {"overpress in the name", "c_11_Crown_Overpress_13.stl", "", &partLoaderExocad::isOverpress, true},
        {"no overpress", "c_11_crown.stl", "", &partLoaderExocad::isOverpress, false},
        {"entry says abutment", "c_11.stl", own("c_11.stl", "<PartType>Abutment</PartType>"),
         &partLoaderExocad::isAbutment, true},
        {"entry decides over the name", "c_11_x_abutment_cad.stl",
         own("C_11_X_Abutment_CAD.stl", "<PartType>crown</PartType>"), &partLoaderExocad::isAbutment, false},
        {"name without PartType", "c_11_X_Abutment_CAD.stl", own("c_11_x_abutment_cad.stl", ""),
         &partLoaderExocad::isAbutment, true},
        {"without abutment is an abutment too", "c_11_Case_without_abutment_cad.stl", "",
         &partLoaderExocad::isAbutment, true},
        {"without abutment", "c_11_Case_without_abutment_cad.stl", "", &partLoaderExocad::isWithoutAbutment, true},
        {"plain abutment is not without", "c_11_abutment_cad.stl", "", &partLoaderExocad::isWithoutAbutment, false},
        {"bridge slm", "c_11_Bridge_SLM_CAD.stl", "", &partLoaderExocad::isBridge, true},
        {"bridge", "c_11_bridge_cad.stl", "", &partLoaderExocad::isBridge, true},
        {"bridge_cad_2", "c_11_bridge_cad_2.stl", "", &partLoaderExocad::isBridge, false},
        {"post and core", "c_11.stl", own("c_11.stl", "<PartType>PostAndCore</PartType>"),
         &partLoaderExocad::isPostAndCore, true},
        {"post and core needs the entry", "c_11_postandcore.stl", "", &partLoaderExocad::isPostAndCore, false},
        {"thimble sub TRUE", "c_11.stl", own("c_11.stl", "<IsThimbleSubstructureDesign>TRUE</IsThimbleSubstructureDesign>"),
         &partLoaderExocad::isThimbleSubstructure, true},
        {"thimble sub 1", "c_11.stl", own("c_11.stl", "<IsThimbleSubstructureDesign>1</IsThimbleSubstructureDesign>"),
         &partLoaderExocad::isThimbleSubstructure, false},
        {"thimble supra yes", "c_11.stl", own("c_11.stl", "<IsThimbleSuprastructureDesign>yes</IsThimbleSuprastructureDesign>"),
         &partLoaderExocad::isThimbleSuprastructure, false},
        {"thimble supra true", "c_11.stl", own("c_11.stl", "<IsThimbleSuprastructureDesign>true</IsThimbleSuprastructureDesign>"),
         &partLoaderExocad::isThimbleSuprastructure, true},
        {"another STL's entry", "c_11.stl", own("c_12.stl", "<IsThimbleSuprastructureDesign>true</IsThimbleSuprastructureDesign>"),
         &partLoaderExocad::isThimbleSuprastructure, false},
    };
    for (const row& r : rows) {
        typedPart t(r.stl, r.entries);
        // The inner parentheses are needed, because the call operator binds tighter than the
        // member pointer operator.
        EXPECT_EQ(((*t.loader).*r.question)(t.p), r.expected) << r.what;
        // Each question must also cope with an empty part and answer false, whatever the document
        // holds.
        EXPECT_FALSE(((*t.loader).*r.question)(qx::refPtr<part>())) << r.what << " (empty part)";
    }
}

// The entry says crown, which would make the answer false if it were read. Since the document was
// not loaded, the name decides and gives an abutment. Post and core has no fallback to the name,
// so it stays false.
TEST(PartTypes, WithoutDocumentTheNameDecides) {
    typedPart t("c_11_abutment_cad.stl", own("c_11_abutment_cad.stl", "<PartType>crown</PartType>"), false);
    EXPECT_TRUE(t.loader->isAbutment(t.p));
    EXPECT_FALSE(t.loader->isPostAndCore(t.p));
}

// The lower and upper questions look at the disc in the part's own entry. The monoblock question
// needs more: a monoblock name, tooth numbers in its own entry, and another entry with the same
// teeth that names a known disc.
TEST(PartTypes, DentureDiscs) {
    const std::string disc = "<ProstheticProductionBlankAlignment><DentureCAMDescriptor>%s</DentureCAMDescriptor>"
                             "</ProstheticProductionBlankAlignment>";
    // Works on a copy and swaps the two characters %s for the disc name, so the template can be
    // used again for the next row.
    auto withDisc = [&](const char* d) {
        std::string s = disc;
        s.replace(s.find("%s"), 2, d);
        return s;
    };
    struct row {
        const char* what;
        const char* stl;
        std::string entries;
        bool lower, upper, monoblock;
    };
    // Kept as a named string because the rows store its c_str() pointer; a temporary would leave
    // them dangling.
    const std::string mono = "c_11-12_monoblock.stl";
    // Teeth are compared as a set: 11, 12 matches 12, 11, but an added 13 breaks the match. The
    // search runs in document order and stops at an entry without numbers, so in the "ends the
    // search" row denture.stl is never reached although it would fit.
    const row rows[] = {
        {"lower disc", "c_11.stl", own("c_11.stl", withDisc("IvoclarIvotionLower")), true, false, false},
        {"upper disc", "c_11.stl", own("c_11.stl", withDisc("ivoclarivotionupper")), false, true, false},
        {"other disc", "c_11.stl", own("c_11.stl", withDisc("other")), false, false, false},
        {"monoblock, counterpart in another order", mono.c_str(),
         own(mono, caseFolder::teeth({"11", "12"})) + own("denture.stl", caseFolder::teeth({"12", "11"}) +
                                                                          withDisc("IvoclarIvotionUpper")),
         false, false, true},
        {"monoblock, counterpart with an extra tooth", mono.c_str(),
         own(mono, caseFolder::teeth({"11", "12"})) + own("denture.stl", caseFolder::teeth({"12", "11", "13"}) +
                                                                          withDisc("IvoclarIvotionUpper")),
         false, false, false},
        {"monoblock, an earlier entry without numbers ends the search", mono.c_str(),
         own(mono, caseFolder::teeth({"11", "12"})) + own("other.stl", "") +
             own("denture.stl", caseFolder::teeth({"11", "12"}) + withDisc("IvoclarIvotionLower")),
         false, false, false},
        {"monoblock, counterpart without a disc", mono.c_str(),
         own(mono, caseFolder::teeth({"11", "12"})) + own("denture.stl", caseFolder::teeth({"11", "12"})), false,
         false, false},
        {"monoblock, own entry without numbers", mono.c_str(),
         own(mono, "") + own("denture.stl", caseFolder::teeth({"11", "12"}) + withDisc("IvoclarIvotionLower")), false,
         false, false},
    };
    for (const row& r : rows) {
        typedPart t(r.stl, r.entries);
        // All three questions are asked in each row, so a row also proves that the other two stay
        // false. A monoblock's disc stands in the counterpart's entry, which is why lower and
        // upper are false there.
        EXPECT_EQ(t.loader->isIvotionLower(t.p, true), r.lower) << r.what;
        EXPECT_EQ(t.loader->isIvotionUpper(t.p, true), r.upper) << r.what;
        EXPECT_EQ(t.loader->isMonoblock(t.p, true), r.monoblock) << r.what;
        // With the options flag cleared every denture question is false.
        EXPECT_FALSE(t.loader->isIvotionLower(t.p, false) || t.loader->isIvotionUpper(t.p, false) ||
                     t.loader->isMonoblock(t.p, false))
            << r.what;
    }
}

// The first answer must not use up or alter what the second one is read from.
TEST(PartTypes, AskedTwiceTheSameAnswer) {
    typedPart t("c_11.stl", own("c_11.stl", "<PartType>abutment</PartType>"));
    EXPECT_TRUE(t.loader->isAbutment(t.p));
    EXPECT_TRUE(t.loader->isAbutment(t.p));
}

// The part's entry is read once per loaded document: the tests ask for it with every tooth,
// and an entry of 20,000 other children walked again each time made 1,000 teeth (160 kB) take
// a minute. Taking the element out of the loaded document afterwards changes no answer.
TEST(PartTypes, TheEntryIsReadOncePerDocument) {
    typedPart t("c_11.stl", own("c_11.stl", "<PartType>abutment</PartType>"));
    EXPECT_TRUE(t.loader->isAbutment(t.p));
    qx::refPtr<qx::xmlNode> entry;
    // Has to succeed before going on, since the element is used through this pointer in the next
    // line.
    ASSERT_TRUE(t.loader->findConstructionFileEntry(t.p, entry));
    // Must really remove the element, or the checks below would prove nothing. After this, a fresh
    // walk through the entry would find no PartType and fall back to the name c_11.stl, which does
    // not say abutment.
    ASSERT_TRUE(entry->removeNode(entry->getFirstChildNode(u"PartType")));
    // Still true, so the answer came from what was remembered at the first question and not from
    // the changed document.
    EXPECT_TRUE(t.loader->isAbutment(t.p));
    // A different question uses the same remembered entry, and its PartType is still abutment.
    EXPECT_FALSE(t.loader->isPostAndCore(t.p));
}
