// Arithmetic between "%expr%" markers, and the dump copies beside the NC files.
#include <gtest/gtest.h>
#include "ncOutput/dumps.h"
#include "ncOutput/expressionText.h"
#include "tempFolder.h"

// The first pair of markers is replaced by its result, and later markers stay as text. If what
// lies between them gives no finite number (letters, nothing, 1/0, the root of a negative number,
// a decimal comma), the whole text stays as it was, markers included. The longest row works out as
// max(2,3)*2^2-(1+0.5) = 3*4-1.5 = 10.5.
TEST(evaluateExpression, firstPairOnly) {
    struct row {
        const char16_t *in, *out;
    } rows[] = {
        {u"L=%expr%12.5+2%expr% mm", u"L=14.5 mm"},
        {u"%expr%1+1%expr% and %expr%2+2%expr%", u"2 and %expr%2+2%expr%"},
        {u"%expr%abc%expr%", u"%expr%abc%expr%"},
        {u"a %expr%1+1", u"a %expr%1+1"},
        {u"no markers", u"no markers"},
        {u"%expr%%expr%", u"%expr%%expr%"},
        {u"%expr%1/0%expr%", u"%expr%1/0%expr%"},
        {u"L=%expr%max(0,sqrt(4-9))%expr%", u"L=%expr%max(0,sqrt(4-9))%expr%"},
        {u"x%expr%max(2,3)*2^2-(1+0.5)%expr%y", u"x10.5y"},
        {u"%expr%1,5%expr%", u"%expr%1,5%expr%"},
        {u"%expr%-3%expr%%expr%", u"-3%expr%"},
        {u"\u00e4%expr%2*3%expr%\u20ac", u"\u00e46\u20ac"},
    };
    // The UTF-8 form gives the same, with one table of results over all rows (twice, so that
    // every expression is also answered from the table).
    ncout::expressionResults results;
    for (int round = 0; round < 2; ++round)
        for (const row& r : rows) {
            // The function changes its argument in place, so each round works on a new copy of the
            // row's text.
            qx::string t(r.in);
            ncout::evaluateExpression(t);
            EXPECT_EQ(t, r.out) << u8(qx::string(r.in));
            std::string bytes = u8(qx::string(r.in));
            ncout::evaluateExpression(bytes, results);
            EXPECT_EQ(bytes, u8(qx::string(r.out))) << u8(qx::string(r.in));
        }
}

// The copy's name is the output name with its bracketed index cut out, then a dot and the dump's
// extension. "A[NCIDX 3]B" with "doc.pdf" becomes "AB.pdf"; a dump without an extension still gets
// the dot, as in "Order.".
TEST(copyDump, underTheOutputNameWithoutItsIndex) {
    struct row {
        const char* what;
        const char* dump; // null: the key is missing
        bool exists;
        const char16_t* outputName;
        const char* copy; // null: nothing copied
    } rows[] = {
        {"a picture", "shot.png", true, u"Order17_[NCIDX]", "Order17_.png"},
        {"an index with a start", "doc.pdf", true, u"A[NCIDX 3]B", "AB.pdf"},
        {"no extension", "dump", true, u"Order", "Order."},
        {"missing file", "gone.png", false, u"Order", nullptr},
        {"no key", nullptr, false, u"Order", nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        tempFolder tmp;
        qx::configSet config;
        if (r.dump) {
            // In the "missing file" row the setting still names a path, but nothing lies there.
            if (r.exists) tmp.write(std::string("src/") + r.dump, "dump bytes");
            config.setValue(u"calculationScreenDump", u16(tmp.at(std::string("src/") + r.dump)));
        }
        const qx::directory out(u16(tmp.at("out")));
        out.create(true);
        // An unrelated file that must survive. It makes the expected count 1 without a copy and 2
        // with one.
        tmp.write("out/stale.txt", "");
        ncout::copyDump(config, u"calculationScreenDump", out, r.outputName);
        // Counting the whole folder also reveals a copy that was written under an unexpected name.
        size_t count = 0;
        for (auto it = out.fileIt(); !it.atEnd(); it.next()) ++count;
        EXPECT_EQ(count, r.copy ? 2u : 1u);
        if (r.copy) {
            EXPECT_EQ(tmp.read(std::string("out/") + r.copy), "dump bytes");
        }
    }
}

TEST(copyDump, replacesAnEarlierCopy) {
    tempFolder tmp;
    qx::configSet config;
    // The write returns the path of the new file, which goes straight into the setting.
    config.setValue(u"calculationDocumentDump", u16(tmp.write("doc.pdf", "new")));
    // This is exactly the name the copy gets, from output name "O" and extension "pdf", so a copy
    // that refused to overwrite would leave "old" here.
    tmp.write("out/O.pdf", "old");
    ncout::copyDump(config, u"calculationDocumentDump", qx::directory(u16(tmp.at("out"))), u"O");
    EXPECT_EQ(tmp.read("out/O.pdf"), "new");
}
