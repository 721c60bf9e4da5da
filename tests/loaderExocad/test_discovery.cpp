// Which STL the loader takes, which construction info belongs to it, and its tooth numbers.
#include <gtest/gtest.h>
#include "caseFolder.h"
#include "qxDentalpart/partType.h"

using qxdental::partLoaderExocad;

namespace {

// Each row gets a folder of its own holding just `files`. `offered` is looked up in that folder
// and need not be among them: the "missing file" row offers an STL that was never written.
struct acceptanceRow {
    const char* what;
    std::vector<std::string> files;  // written into the folder ("*.stl" as a mesh)
    const char* offered;             // the path offered to load
    bool taken;
};

} // namespace

TEST(Acceptance, TakesOnlyStlFilesWithAConstructionInfo) {
    const acceptanceRow rows[] = {
        {"missing file", {"case.constructioninfo"}, "case_11.stl", false},
        {"PLY mesh", {"case_11.ply", "case.constructioninfo"}, "case_11.ply", false},
        {"upper-case extension", {"Case.STL", "case.constructioninfo"}, "Case.STL", true},
        {"backup of an STL", {"case.stl.bak", "case.constructioninfo"}, "case.stl.bak", false},
        {"no construction info", {"case_11.stl"}, "case_11.stl", false},
        {"construction info of another case", {"case_11.stl", "other.constructioninfo"}, "case_11.stl", false},
        {"upper-case construction info", {"case_11.stl", "CASE.ConstructionInfo"}, "case_11.stl", true},
        {"dental project is no construction info", {"case_11.stl", "case.dentalProject"}, "case_11.stl", false},
    };
    for (const acceptanceRow& r : rows) {
        caseFolder c;
        // The content goes by the name: anything with ".stl", ".STL" or ".ply" in it gets the
        // square mesh. So "case.stl.bak" and "case_11.ply" hold the same bytes that load well as
        // "Case.STL", and their refusal must come from the name, not from unreadable data.
        for (const std::string& f : r.files)
            c.write(f, f.find(".stl") != std::string::npos || f.find(".STL") != std::string::npos ||
                               f.find(".ply") != std::string::npos
                           ? caseFolder::squareStl()
                           : std::string("<ConstructionInfo/>"));
        // A new loader for each row, so that no file or construction info found for one row can
        // decide the next.
        auto loader = newLoader();
        qx::refPtr<qxdental::part> p = loader->load(u16(c.at(r.offered)), qxdental::loadOptions());
        EXPECT_EQ(p.isValid(), r.taken) << r.what;
    }
}

namespace {

struct discoveryRow {
    const char* what;
    std::vector<std::string> infos;
    const char* stl;
    const char* expected;  // "" for none
};

} // namespace

// The info's name up to ".constructioninfo" must be a beginning of the STL's name, letter case
// aside: "cas" fits "case_11", "case_12" does not. Among several fits the listing order decides,
// not the length, so "c" is taken although "cas" fits more of the name.
TEST(Discovery, ConstructionInfoOfAnStl) {
    const discoveryRow rows[] = {
        {".xml wins over the plain form", {"case.constructioninfo", "case.constructioninfo.xml"}, "case_11.stl",
         "case.constructioninfo.xml"},
        {"m-center_ finds the plain form", {"case.constructioninfo"}, "m-center_case_11.stl", "case.constructioninfo"},
        {"m-center_ has no .xml form", {"case.constructioninfo.xml"}, "m-center_case_11.stl", ""},
        {"a prefix of the STL's name matches", {"cas.constructioninfo"}, "case_11.stl", "cas.constructioninfo"},
        {"first in listing order", {"c.constructioninfo", "cas.constructioninfo"}, "case_11.stl", "c.constructioninfo"},
        {"first .xml in listing order", {"ca.constructioninfo.xml", "case.constructioninfo.xml"}, "case_11.stl",
         "ca.constructioninfo.xml"},
        {"names compare without case", {"case.constructioninfo"}, "CASE_11.STL", "case.constructioninfo"},
        {"real exports' spelling", {"Case.constructionInfo"}, "Case_11.stl", "Case.constructionInfo"},
        {"a longer name does not match", {"case_12.constructioninfo"}, "case_11.stl", ""},
        {"a name of its own alone", {".constructioninfo.xml"}, "case_11.stl", ""},
    };
    for (const discoveryRow& r : rows) {
        caseFolder c;
        // The content is a dummy element, since the search has to succeed or fail on the file
        // names.
        for (const std::string& i : r.infos) c.write(i, "<x/>");
        qx::file found;
        const bool ok = partLoaderExocad::findConstructionInfo(c.stl(r.stl), found);
        // `expected` is tested by its first character: "" starts with the terminating zero and so
        // stands for "nothing found".
        EXPECT_EQ(ok, *r.expected != 0) << r.what;
        if (*r.expected) {
            // The match ignores case, but the name handed back must have the spelling of the file
            // as written, as in "Case.constructionInfo".
            EXPECT_EQ(found.name().name(), u16(r.expected)) << r.what;
        }
    }
}

// In the first row entry B matches the STL as "Case_11.STL" but has no teeth, which ends the walk:
// 11 and 12 from A stay, 21 from C is never reached. An entry of another STL is skipped without
// ending it. With no entry at all the numbers come from the file name.
TEST(Discovery, ToothNumbersFromEntries) {
    struct row {
        const char* what;
        const char* stl;
        std::string entries;
        std::vector<std::string> expected;
    };
    const row rows[] = {
        {"A, B without numbers, C: the walk ends at B", "case_11.stl",
         caseFolder::entry("case_11.stl", caseFolder::teeth({"11", "12"})) + caseFolder::entry("Case_11.STL", "") +
             caseFolder::entry("case_11.stl", caseFolder::teeth({"21"})),
         {"11", "12"}},
        {"texts kept as they stand", "case_11.stl", caseFolder::entry("case_11.stl", caseFolder::teeth({" 11"})), {" 11"}},
        {"other STLs' entries do not count", "case_11.stl",
         caseFolder::entry("case_12.stl", caseFolder::teeth({"12"})) +
             caseFolder::entry("CASE_11.stl", caseFolder::teeth({"11"})),
         {"11"}},
        {"no entry: from the file name", "case_11-21.stl", "", {"11", "21"}},
    };
    for (const row& r : rows) {
        caseFolder c;
        auto loader = newLoader();
        // The STL has to be set before the construction info is loaded, because entries are picked
        // by comparing their file name with it.
        loader->setFile(c.stl(r.stl));
        const bool ok = loader->loadConstructionInfo(c.ci("case.constructioninfo", r.entries));
        std::vector<qx::string> want;
        for (const std::string& s : r.expected) want.push_back(u16(s));
        EXPECT_EQ(loader->toothNumbers(), want) << r.what;
        // The result says whether any tooth number was found, not whether the file could be read.
        EXPECT_EQ(ok, !want.empty()) << r.what;
    }
}

// "case.stl" carries no number either, so the fallback to the file name also comes up empty. A
// readable file without entries and a missing one both give false, and a caller cannot tell them
// apart by the result.
TEST(Discovery, NoToothNumbersAtAll) {
    caseFolder c;
    auto loader = newLoader();
    loader->setFile(c.stl("case.stl"));
    EXPECT_FALSE(loader->loadConstructionInfo(c.ci("case.constructioninfo", "")));
    EXPECT_TRUE(loader->toothNumbers().empty());
    EXPECT_FALSE(loader->loadConstructionInfo(c.file("gone.constructioninfo")));
}

TEST(Discovery, PartialFrameworkEntriesWithExtendedTypes) {
    caseFolder c;
    const qx::file ci = c.ci("case.constructioninfo", caseFolder::entry("case_11.stl", caseFolder::teeth({"11"})) +
                                                          caseFolder::entry("Case_21.stl", caseFolder::teeth({"21"})));
    const qx::file stl = c.stl("case-upperjaw-partialframework_cad.stl");
    for (bool extended : {false, true}) {
        // The extended types are a static setting, not part of a loader. With 16 in the set, the
        // framework STL, which has no entry of its own, collects the teeth of the case's other
        // entries: 11 from "case_11.stl" and 21 from "Case_21.stl".
        qxdental::partTypeSet::setExtendedParttypes(extended ? std::vector<uint16_t>{16} : std::vector<uint16_t>{});
        auto loader = newLoader();
        loader->setFile(stl);
        loader->loadConstructionInfo(ci);
        const std::vector<qx::string> want = extended ? std::vector<qx::string>{u"11", u"21"} : std::vector<qx::string>{};
        EXPECT_EQ(loader->toothNumbers(), want) << extended;
    }
    // The setting outlives the test, so it is emptied here to keep type 16 from changing the tests
    // that run later.
    qxdental::partTypeSet::setExtendedParttypes({});
    // The stem comes back in lower case, without the jaw part if there is one. A name that does
    // not end in "-partialframework_cad" keeps everything but its extension.
    EXPECT_EQ(qxdental::partialFrameworkStem(c.file("Case-LowerJaw-PartialFramework_cad.stl")), u"case");
    EXPECT_EQ(qxdental::partialFrameworkStem(c.file("x-partialframework_cad.stl")), u"x");
    EXPECT_EQ(qxdental::partialFrameworkStem(c.file("partialframework_cad_2.stl")), u"partialframework_cad_2");
}

TEST(Discovery, ToothNumbersFromFileNames) {
    struct row {
        const char* stl;
        const char* caseFile;
        std::vector<qx::string> expected;
    };
    // In two-digit tooth notation the second digit runs from 1 to 8, so 19, 10, 50 and 08 give
    // nothing. "011" is accepted and keeps its zero: the list holds the text found, not a
    // normalised number.
    const row rows[] = {
        {"Case_11-12-46_x.stl", "Case.constructioninfo", {u"11", u"12", u"46"}},
        {"case_19-10-50-08.stl", "case.constructioninfo", {}},
        {"case_011-48.stl", "case.constructioninfo", {u"011", u"48"}},
        {"case-11.stl", "case.constructioninfo", {u"11"}},
        {"case_x-abc-.stl", "case.constructioninfo", {}},
        // The case of "case.constructioninfo.xml" is "case": both numbers, not 12 alone.
        {"case_11-12.stl", "case.constructioninfo.xml", {u"11", u"12"}},
        {"Case_11-12.stl", "Case.ConstructionInfo.xml", {u"11", u"12"}},
    };
    caseFolder c;
    for (const row& r : rows) {
        // A fresh list for each row, so the test does not depend on whether the function clears or
        // extends what it is given.
        std::vector<qx::string> list;
        qxdental::toothNumbersFromFileNames(c.file(r.stl), c.file(r.caseFile), list);
        EXPECT_EQ(list, r.expected) << r.stl << " / " << r.caseFile;
    }
}
