/*
 * Exercises qx::xmlDocument and qx::xmlNode from outside: documents are built in memory or loaded
 * from a buffer or file, read through node handles, saved and often loaded again, so that output
 * is judged by what reads back. A document stands for its root element, so name(), children() or
 * getAttribute() called on it answer for the root. Nodes are held in qx::refPtr, and some tests
 * keep such handles past a removal or past the document itself. Malformed input has to surface as
 * typed exceptions that tell the file, line or byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include "qx/binaryBuffer.h"
#include "qx/xml.h"
#include "tempFolder.h"

namespace {

// The values are picked to need care on the way through the file: a letter outside ASCII, an
// ampersand that must be escaped in the markup, and an integer that comes back as the string "3".
TEST(Xml, BuildSaveAndLoadBack) {
    tempFolder t;
    qx::refPtr<qx::xmlDocument> doc = qx::xmlDocument::createXmlDocument();
    doc->setName(u"qxNCCalculationInfo");
    qx::refPtr<qx::xmlNode> info = doc->createChildNode(u"info");
    info->setAttribute(u"user", u"Zoë");
    info->setAttribute(u"index", 3);
    info->setAttribute(u"radius", 0.5);
    qx::refPtr<qx::xmlNode> part = doc->createChildNode(u"part");
    part->setText(u"models/a & b.stl");
    doc->save(t.file("calc.xml"), 1);

    qx::refPtr<qx::xmlDocument> back = qx::xmlDocument::createXmlDocument();
    back->load(t.file("calc.xml"), false);
    EXPECT_EQ(back->name(), qx::string(u"qxNCCalculationInfo"));
    qx::refPtr<qx::xmlNode> i = back->getFirstChildNode(u"info");
    ASSERT_TRUE(i.isValid());
    qx::string v;
    EXPECT_TRUE(i->getAttribute(u"user", v));
    EXPECT_EQ(v, qx::string(u"Zoë"));
    EXPECT_TRUE(i->getAttribute(u"index", v));
    EXPECT_EQ(v, qx::string(u"3"));
    // A miss must return false and leave the output argument alone, so a caller can preset a
    // default before asking.
    qx::string untouched = u"keep";
    EXPECT_FALSE(i->getAttribute(u"missing", untouched));
    EXPECT_EQ(untouched, qx::string(u"keep"));
    EXPECT_EQ(back->getFirstChildNode(u"part")->text(), qx::string(u"models/a & b.stl"));
    // Names match by exact case unless the second argument is true, in which case "INFO" finds
    // "info".
    EXPECT_FALSE(back->getFirstChildNode(u"INFO").isValid());
    EXPECT_TRUE(back->getFirstChildNode(u"INFO", true).isValid());
    EXPECT_EQ(back->children().size(), 2u);
}

// Loading from a file wraps the parser's error: the outer readFileException names the file, and
// its cause() carries the "XML error" text. Both layers are checked.
TEST(Xml, BrokenFilesThrowWithFileAndPosition) {
    tempFolder t;
    struct { const char* name; const char* content; } cases[] = {
        {"unclosed.xml", "<a><b></a>"}, {"empty.xml", ""}, {"text.xml", "just text"}, {"openQuote.xml", "<a b='1></a>"},
    };
    for (const auto& c : cases) {
        // The stream is a temporary, so it is closed and flushed at the end of this statement,
        // before load opens the same file.
        std::ofstream(t.path + "/" + c.name) << c.content;
        qx::refPtr<qx::xmlDocument> doc = qx::xmlDocument::createXmlDocument();
        try {
            doc->load(t.file(c.name), false);
            ADD_FAILURE() << c.name << " loaded";
        } catch (const qx::readFileException& e) {
            EXPECT_NE(e.text().toUtf8().find(c.name), std::string::npos);
            // ASSERT rather than EXPECT, because the next line dereferences the cause; a null one
            // must end the test here.
            ASSERT_NE(e.cause(), nullptr);
            EXPECT_NE(e.cause()->text().toUtf8().find("XML error"), std::string::npos) << c.name;
        }
    }
    qx::refPtr<qx::xmlDocument> doc = qx::xmlDocument::createXmlDocument();
    // A file that does not exist is reported by its own exception type, not as a parse failure.
    EXPECT_THROW(doc->load(t.file("missing.xml"), false), qx::fileNotFoundException);
}

TEST(Xml, SourceLinesOfElementsAndSyntaxErrors) {
    const char text[] = "<?xml version=\"1.0\"?>\n<r>\n  <a/><b>\n\n    <c x='1'\n       y='2'/>\n  </b>\n</r>\n";
    qx::refPtr<qx::xmlDocument> doc = qx::xmlDocument::createXmlDocument();
    // sizeof counts the literal's terminating zero, which is not part of the document, hence the
    // minus one here and in the other tests that load an array.
    doc->load(text, sizeof text - 1);
    EXPECT_EQ(doc->sourceLine(), 2);
    EXPECT_EQ(doc->getFirstChildNode(u"a")->sourceLine(), 3);
    const qx::refPtr<qx::xmlNode> b = doc->getFirstChildNode(u"b");
    EXPECT_EQ(b->sourceLine(), 3);
    EXPECT_EQ(b->getFirstChildNode(u"c")->sourceLine(), 5);
    EXPECT_EQ(b->createChildNode(u"made")->sourceLine(), 0) << "made in memory";

    const char broken[] = "<r>\n<a>\n\n</r>\n";
    try {
        doc->load(broken, sizeof broken - 1);
        ADD_FAILURE() << "loaded";
    } catch (const qx::xmlSyntaxError& e) {
        EXPECT_EQ(e.line(), 4);
        EXPECT_FALSE(e.reason().empty());
        EXPECT_NE(e.text().toUtf8().find("XML error"), std::string::npos);
    }
}

// Text in UTF-16, UTF-32 or Latin-1 is parsed as UTF-8, where its characters take other lengths:
// the lines and the error's byte must still be those of the file. A lone CR ends a line too.
TEST(Xml, SourceLinesInEveryEncoding) {
    const std::u32string good = U"\uFEFF<r>\n<a t='\u00E9\u20AC\U0001F600'/>\n\n  <b/>\n</r>\n";
    const std::u32string bad = U"\uFEFF<r>\n<a t='\u00E9\u20AC\U0001F600'/>\n\n<c>\n</r>\n";
    // Encodes code points in units of width bytes. With width 2, a character from 0x10000 up
    // becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits give 0xD83D and
    // whose low ten bits give 0xDE00.
    auto encode = [](const std::u32string& text, int width, bool littleEnd) {
        std::string out;
        auto put = [&](uint32_t v, int count) {
            // The multiplication binds before the shift, and the cast keeps the low eight bits.
            // For 0xD83D in two bytes, little-endian emits 3D D8 and big-endian D8 3D.
            for (int k = 0; k < count; ++k) out.push_back(static_cast<char>(v >> 8 * (littleEnd ? k : count - 1 - k)));
        };
        for (char32_t c : text) {
            if (width == 2 && c >= 0x10000) {
                put(0xD800 + ((c - 0x10000) >> 10), 2);
                put(0xDC00 + ((c - 0x10000) & 0x3FF), 2);
            } else {
                put(c, width);
            }
        }
        return out;
    };
    // Copies each code point into one wchar_t, which relies on wchar_t being 32 bits wide, as it
    // is on Linux.
    auto utf8 = [](const std::u32string& text) { return qx::string::fromWide(std::wstring(text.begin(), text.end())).toUtf8(); };
    auto crOnly = [](std::u32string text) {
        std::replace(text.begin(), text.end(), U'\n', U'\r');
        return text;
    };
    // Each \xE9 is one byte here but two in UTF-8, so a byte position counted in converted text
    // would be four too far by the time the error is reached.
    const std::string latinGood = "<?xml version='1.0' encoding='ISO-8859-1'?>\n<r>\n<a t='\xE9\xE9\xE9\xE9'/>\n\n  <b/>\n</r>\n";
    const std::string latinBad = "<?xml version='1.0' encoding='ISO-8859-1'?>\n<r>\n<a t='\xE9\xE9\xE9\xE9'/>\n\n<c>\n</r>\n";
    // \x80 is the euro sign in Windows-1252 and takes three bytes in UTF-8, so this attribute
    // grows from four bytes to ten.
    const std::string cp1252Good = "<?xml version='1.0' encoding='windows-1252'?>\n<r>\n<a t='\xE9\x80\x80\xE9'/>\n\n  <b/>\n</r>\n";
    const std::string cp1252Bad = "<?xml version='1.0' encoding='windows-1252'?>\n<r>\n<a t='\xE9\x80\x80\xE9'/>\n\n<c>\n</r>\n";
    struct encodingCase {
        const char* name;
        std::string good, bad;
        // The line of <r>: 1 when it opens the text, 2 when an XML declaration stands before it.
        long firstLine;
        size_t errorByte;  // where the parser stops: the name of the mismatched end tag
    };
    // The text up to and including "</", so the encoded size of this prefix is the offset of the
    // end tag's name. The byte order mark counts: the prefix is 25 characters, giving 52 bytes in
    // UTF-16 (one character needs a pair), 100 in UTF-32 and 33 in UTF-8. It also serves the CR
    // cases, since CR and LF encode to the same length.
    const std::u32string upToError = bad.substr(0, bad.find(U"</r>") + 2);
    const encodingCase cases[] = {
        {"UTF-16 LE", encode(good, 2, true), encode(bad, 2, true), 1, encode(upToError, 2, true).size()},
        {"UTF-16 BE", encode(good, 2, false), encode(bad, 2, false), 1, encode(upToError, 2, false).size()},
        {"UTF-32 LE", encode(good, 4, true), encode(bad, 4, true), 1, encode(upToError, 4, true).size()},
        {"UTF-32 BE", encode(good, 4, false), encode(bad, 4, false), 1, encode(upToError, 4, false).size()},
        {"Latin-1", latinGood, latinBad, 2, latinBad.find("</r>") + 2},
        {"Windows-1252", cp1252Good, cp1252Bad, 2, cp1252Bad.find("</r>") + 2},
        {"UTF-8, CR line ends", utf8(crOnly(good)), utf8(crOnly(bad)), 1, utf8(upToError).size()},
        {"UTF-16 LE, CR line ends", encode(crOnly(good), 2, true), encode(crOnly(bad), 2, true), 1,
         encode(upToError, 2, true).size()},
    };
    for (const encodingCase& c : cases) {
        qx::refPtr<qx::xmlDocument> doc = qx::xmlDocument::createXmlDocument();
        doc->load(c.good.data(), c.good.size());
        EXPECT_EQ(doc->sourceLine(), c.firstLine) << c.name;
        EXPECT_EQ(doc->getFirstChildNode(u"a")->sourceLine(), c.firstLine + 1) << c.name;
        EXPECT_EQ(doc->getFirstChildNode(u"b")->sourceLine(), c.firstLine + 3) << c.name;
        try {
            // The broken text goes into the document that has just loaded the sound one, so the
            // error's line and byte must not depend on the earlier load.
            doc->load(c.bad.data(), c.bad.size());
            ADD_FAILURE() << c.name << " loaded";
        } catch (const qx::xmlSyntaxError& e) {
            EXPECT_EQ(e.line(), c.firstLine + 4) << c.name;
            EXPECT_NE(e.text().toUtf8().find("at byte " + std::to_string(c.errorByte)), std::string::npos)
                << c.name << ": " << e.text().toUtf8();
        }
    }
}

// pugixml knows no Windows-1252: such a document is converted as it is read, so that a text
// mixing a character reference with the code page's bytes reads right and a save is UTF-8.
TEST(Xml, Windows1252DocumentsAreConverted) {
    const std::string text = "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n"
                             "<Fr\xE4se name='Z\xE4hne \x80'>&#233; \x96 x</Fr\xE4se>\n";
    qx::refPtr<qx::xmlDocument> doc = qx::xmlDocument::createXmlDocument();
    doc->load(text.data(), text.size());
    EXPECT_EQ(doc->name(), qx::string(u"Fr\u00E4se"));
    qx::string name;
    EXPECT_TRUE(doc->getAttribute(u"name", name));
    EXPECT_EQ(name, qx::string(u"Z\u00E4hne \u20AC"));
    EXPECT_EQ(doc->text(), qx::string(u"\u00E9 \u2013 x"));
    qx::binaryBuffer saved;
    doc->save(saved, 1);
    const std::string out(reinterpret_cast<const char*>(saved.data()), saved.size());
    EXPECT_NO_THROW(qx::string::fromUtf8(out)) << out;
    // Looks for the UTF-8 bytes themselves: C3 A4 for the a with diaeresis and E2 82 AC for the
    // euro sign.
    EXPECT_NE(out.find("Z\xC3\xA4hne \xE2\x82\xAC"), std::string::npos) << out;
}

// The declared encoding's name in capitals, read in a host whose locale lowers letters its own
// way (Turkish keeps 'I'): bytes that also form UTF-8 must still read as Windows-1252.
TEST(Xml, Windows1252InCapitalsInATurkishLocale) {
    const char* was = std::setlocale(LC_CTYPE, nullptr);
    // Copied into a string because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string saved = was ? was : "C";
    if (!std::setlocale(LC_CTYPE, "tr_TR.UTF-8")) GTEST_SKIP() << "no tr_TR.UTF-8 locale here";
    // C3 A9 is a single e with acute accent in UTF-8 but two characters in Windows-1252, so the
    // result shows which encoding was used.
    const std::string text = "<?xml version=\"1.0\" encoding=\"WINDOWS-1252\"?>\n<r>\xC3\xA9</r>\n";
    qx::refPtr<qx::xmlDocument> doc = qx::xmlDocument::createXmlDocument();
    doc->load(text.data(), text.size());
    // The locale belongs to the whole process, so it is put back before the result is checked and
    // before other tests run.
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_EQ(doc->text(), qx::string(u"\u00C3\u00A9"));
}

// A character beyond the basic plane written as two references, one per UTF-16 unit: the pair
// is that character, and the value's other characters stay as they are.
TEST(Xml, ReferencesToSurrogatePairsJoin) {
    const char text[] = "<r a='M&#252;ller &#55357;&#56832;'><b>&#xD83D;&#xDE00;&#xD83D;x&#xDE00;\xC3\xA9</b></r>";
    qx::refPtr<qx::xmlDocument> doc = qx::xmlDocument::createXmlDocument();
    doc->load(text, sizeof text - 1);
    qx::string a;
    EXPECT_TRUE(doc->getAttribute(u"a", a));
    EXPECT_EQ(a, qx::string(u"M\u00FCller \U0001F600"));
    EXPECT_EQ(doc->getFirstChildNode(u"b")->text(), qx::string(u"\U0001F600\uFFFDx\uFFFD\u00E9")) << "a lone half";
}

// A node handle has to stay usable on its own. The inner scope removes the job from its parent,
// replaces the document's tree with another load and then drops the document, after which only
// child and grandChild still hold on to the old nodes.
TEST(Xml, NodesOutliveTheirDocumentAndRemoval) {
    qx::refPtr<qx::xmlNode> child;
    qx::refPtr<qx::xmlNode> grandChild;
    {
        qx::refPtr<qx::xmlDocument> doc = qx::xmlDocument::createXmlDocument();
        const char text[] = "<r><jobs><job name='1: a'><x/></job></jobs></r>";
        doc->load(text, sizeof text - 1);
        qx::refPtr<qx::xmlNode> jobs = doc->getFirstChildNode(u"jobs");
        child = jobs->getFirstChildNode(u"job");
        grandChild = child->getFirstChildNode(u"x");
        EXPECT_TRUE(jobs->removeNode(child));
        // The node is no longer a child of jobs, so removing it again must report false rather
        // than fail or remove something else.
        EXPECT_FALSE(jobs->removeNode(child));
        EXPECT_TRUE(jobs->children().empty());
        const char other[] = "<s/>";
        doc->load(other, sizeof other - 1);  // the old tree stays with the nodes that hold it
        EXPECT_EQ(doc->name(), qx::string(u"s"));
    }
    qx::string v;
    EXPECT_TRUE(child->getAttribute(u"name", v));
    EXPECT_EQ(v, qx::string(u"1: a"));
    EXPECT_EQ(grandChild->name(), qx::string(u"x"));
    // Removal cut the link upwards, while the attributes and the subtree below stayed.
    EXPECT_FALSE(child->parent().isValid());
}

TEST(Xml, CreateCopyAndMoveNodes) {
    qx::refPtr<qx::xmlDocument> src = qx::xmlDocument::createXmlDocument();
    const char text[] = "<Jobs a='1'><Job name='7: x'><p>t</p></Job></Jobs>";
    src->load(text, sizeof text - 1);
    qx::refPtr<qx::xmlDocument> dst = qx::xmlDocument::createXmlDocument();
    dst->setName(src->name());
    for (const auto& a : src->attributes()) dst->setAttribute(a.first, a.second);

    // Creating a node from another one copies it with its content: the source still has its Job
    // afterwards, and the <p> inside arrives in the destination.
    qx::refPtr<qx::xmlNode> copy = qx::xmlNode::createXmlNode(src->getFirstChildNode(u"Job"));
    qx::refPtr<qx::xmlNode> fresh = qx::xmlNode::createXmlNode(u"Extra");
    EXPECT_FALSE(copy->parent().isValid());
    ASSERT_TRUE(dst->addNode(copy));
    ASSERT_TRUE(dst->addNode(fresh));
    // The handle passed to addNode now refers to the node inside the tree, so its parent can be
    // read through it.
    EXPECT_EQ(copy->parent()->name(), qx::string(u"Jobs"));
    // copy is by now a child of this root, so adding the root below it would make the tree contain
    // itself; addNode refuses with false.
    EXPECT_FALSE(copy->addNode(dst->root()));  // no cycles
    EXPECT_EQ(src->children().size(), 1u);      // the source keeps its job

    qx::binaryBuffer out;
    dst->save(out, 1);
    qx::refPtr<qx::xmlDocument> back = qx::xmlDocument::createXmlDocument();
    back->load(out.data(), out.size());
    std::vector<qx::string> names;
    for (const auto& c : back->children()) names.push_back(c->name());
    // Added nodes are appended, so the saved order is the order of the addNode calls.
    EXPECT_EQ(names, (std::vector<qx::string>{u"Job", u"Extra"}));
    EXPECT_EQ(back->getFirstChildNode(u"Job")->getFirstChildNode(u"p")->text(), qx::string(u"t"));
    qx::string a;
    EXPECT_TRUE(back->getAttribute(u"a", a));
    EXPECT_EQ(a, qx::string(u"1"));
    std::string saved(out.data(), out.data() + out.size());
    // "parked" is part of the element name that RootNamedLikeTheInternalParkingSurvivesSave loads
    // as a real root. Nothing here used that name, although nodes were created without a parent,
    // so it must not turn up in the output.
    EXPECT_EQ(saved.find("parked"), std::string::npos);
}

// A document, or its root element, added to another document is copied in; the source keeps
// its element, saves as before and stays a document of its own.
TEST(Xml, AddingADocumentOrItsRootLeavesThatDocumentWhole) {
    for (const bool wholeDocument : {true, false}) {
        SCOPED_TRACE(wholeDocument ? "document" : "root element");
        const auto saved = [](const qx::refPtr<qx::xmlDocument>& d) {
            qx::binaryBuffer b;
            d->save(b, 1);
            return std::string(b.data(), b.data() + b.size());
        };
        auto dst = qx::xmlDocument::createXmlDocument();
        const char one[] = "<one><a/></one>";
        dst->load(one, sizeof one - 1);
        auto src = qx::xmlDocument::createXmlDocument();
        const char two[] = "<two><b/></two>";
        src->load(two, sizeof two - 1);
        const std::string srcBefore = saved(src);

        const qx::refPtr<qx::xmlNode> added = wholeDocument ? qx::refPtr<qx::xmlNode>(src) : src->root();
        ASSERT_TRUE(dst->addNode(added));
        EXPECT_EQ(saved(src), srcBefore);
        ASSERT_TRUE(dst->getFirstChildNode(u"two").isValid());
        EXPECT_TRUE(dst->getFirstChildNode(u"two")->getFirstChildNode(u"b").isValid());
        // A root element's handle moves on to the copy inside the destination, so its parent is
        // now <one>. The source must still find its own root, which the later checks through src
        // rely on.
        if (!wholeDocument) {
            EXPECT_EQ(added->parent()->name(), qx::string(u"one"));
        }

        // Each document changes on its own from now on.
        src->createChildNode(u"c");
        dst->createChildNode(u"d");
        EXPECT_NE(saved(src).find("<c />"), std::string::npos);
        EXPECT_EQ(saved(src).find("<d />"), std::string::npos);
        EXPECT_EQ(saved(dst).find("<c />"), std::string::npos);
        EXPECT_EQ(src->name(), qx::string(u"two"));
        EXPECT_EQ(dst->name(), qx::string(u"one"));
    }
}

// The exception keeps the key it was given beside a message id; text() puts the key into the
// readable sentence.
TEST(Xml, NodeErrorsCarryKeysAndNode) {
    qx::missingXMLNodeError m(u"ToothModelMatrix:_23");
    EXPECT_EQ(m.message().id(), qx::string(u"Msg_ErrMissingXMLNode"));
    EXPECT_EQ(m.text(), qx::string(u"Missing XML node ToothModelMatrix:_23!"));
    qx::invalidXMLNodeError i(u"AxisZ:x");
    EXPECT_EQ(i.text(), qx::string(u"Invalid XML node AxisZ:x!"));
}

// A document says it reads back as saved exactly when loading its text and saving again gives
// the same text: blank text and carriage returns are what loading drops or changes. A save
// says so too, in the same pass that finds whether the document is too deep to indent, with
// the text before or after a chain nested that deep.
TEST(Xml, ReadsBackAsSavedOnlyWhenItDoes) {
    struct row {
        const char* text;
        bool same;
        // Depth of the <c> chain. The rows with 70 exceed the depth of 64 up to which a save is
        // indented, and the row with 63 stays just below it.
        int levels;
        bool textFirst;
    } rows[] = {{"x", true, 0, true},       {" x ", true, 0, true},   {"", false, 0, true},
                {" \t", false, 0, true},    {"a\rb", false, 0, true}, {"a\nb", true, 0, true},
                {"a<&>\"b", true, 0, true}, {"x", true, 70, true},    {"x", true, 70, false},
                {"", false, 70, true},      {"", false, 70, false},   {"a\rb", false, 63, false}};
    for (const row& r : rows) {
        auto d = qx::xmlDocument::createXmlDocument();
        d->setName(u"root");
        // A tab inside an attribute value must survive the round trip; if it came back as a space,
        // the rows expected to be the same would fail.
        d->createChildNode(u"a")->setAttribute(u"v", qx::string(u"1\t2"));
        // Placing <b> before or after the chain ensures that its text is still judged when the
        // nesting turns out too deep to indent, whichever is met first.
        if (r.textFirst) d->createChildNode(u"b")->setText(qx::string::fromUtf8(r.text));
        qx::refPtr<qx::xmlNode> chain = d;
        for (int i = 0; i < r.levels; ++i) chain = chain->createChildNode(u"c");
        // Gives the innermost element text that is not blank, so that the chain itself does not
        // alter the expected answer.
        if (r.levels > 0) chain->setText(u"y");
        if (!r.textFirst) d->createChildNode(u"b")->setText(qx::string::fromUtf8(r.text));
        qx::binaryBuffer first, second, told;
        d->save(first);
        auto again = qx::xmlDocument::createXmlDocument();
        again->load(first.data(), first.size());
        again->save(second);
        const auto equal = [](const qx::binaryBuffer& x, const qx::binaryBuffer& y) {
            return x.size() == y.size() && std::equal(x.data(), x.data() + x.size(), y.data());
        };
        const std::string text(first.data(), first.data() + first.size());
        // A line break followed by a tab appears only in indented output; the row texts and the
        // attribute do not contain that sequence.
        EXPECT_EQ(text.find("\n\t") == std::string::npos, r.levels > 64) << r.text << " " << r.levels;
        EXPECT_EQ(equal(first, second), r.same) << r.text << " " << r.levels;
        EXPECT_EQ(d->readsBackAsSaved(), r.same) << r.text << " " << r.levels;
        // Whatever loading drops or changes is gone after one pass, so the reloaded document has
        // to be stable even where the first one was not.
        EXPECT_TRUE(again->readsBackAsSaved()) << r.text << " " << r.levels;
        // Starts as the opposite of the expected answer, so a save that never writes the flag
        // fails the check.
        bool readsBack = !r.same;
        d->save(told, 1, &readsBack);
        EXPECT_TRUE(equal(told, first)) << r.text << " " << r.levels;
        EXPECT_EQ(readsBack, r.same) << r.text << " " << r.levels;
    }
}

} // namespace

// A user's document may use the very element name that is internal to the library; its root must
// still be found after loading and its content must still be written.
TEST(Xml, RootNamedLikeTheInternalParkingSurvivesSave) {
    const std::string text = "<qx-parked-nodes><item a=\"1\"/></qx-parked-nodes>";
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->load(text.data(), text.size());
    ASSERT_TRUE(doc->root());
    EXPECT_EQ(doc->root()->name(), u"qx-parked-nodes");
    EXPECT_TRUE(doc->root()->getFirstChildNode(u"item"));
    qx::binaryBuffer out;
    doc->save(out);
    std::string saved(reinterpret_cast<const char*>(out.data()), out.size());
    EXPECT_NE(saved.find("<item a=\"1\""), std::string::npos) << saved;
}

// Indenting by depth costs about two times the sum of 0 to 4999 tabs, or 25 million characters,
// for 35,001 bytes of input. The limit of four times the input, about 140 kB, leaves room for a
// declaration and line breaks but not for that.
TEST(Xml, DeepDocumentsSaveAtTheirOwnSize) {
    // 5,000 levels (35 kB) indented by depth would print as 25 MB.
    const int levels = 5000;
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<a>";
    text += "x";
    for (int i = 0; i < levels; ++i) text += "</a>";
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->load(text.data(), text.size());
    qx::binaryBuffer out;
    doc->save(out);
    EXPECT_LT(out.size(), 4 * text.size());

    auto back = qx::xmlDocument::createXmlDocument();
    back->load(out.data(), out.size());
    qx::refPtr<qx::xmlNode> n = back->root();
    // The root is already the first level, so 4,999 steps reach the innermost element. The test of
    // n ends the walk at a missing level, which the assertion below then reports.
    for (int i = 1; i < levels && n; ++i) n = n->getFirstChildNode(u"a");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->text(), u"x");

    // A shallow document keeps its tab indentation.
    const std::string shallow = "<r><p><q/></p></r>";
    // The same document object is used again, so leaving out the indentation must depend on the
    // tree now loaded and not carry over from the deep one.
    doc->load(shallow.data(), shallow.size());
    doc->save(out);
    const std::string saved(reinterpret_cast<const char*>(out.data()), out.size());
    // <q> is two levels below the root, hence two tabs.
    EXPECT_NE(saved.find("\n\t\t<q />"), std::string::npos) << saved;
}

// Names are checked when they are set, because one such as "a><b" would be written out as markup
// and change the document's structure. Creating a child, setting an attribute, renaming and
// creating a free node all have to apply the check.
TEST(Xml, NamesThatAreNoXmlNamesAreRefused) {
    auto doc = qx::xmlDocument::createXmlDocument();
    auto root = doc->root();
    for (const char16_t* bad : {u"", u"a><b", u"a b", u"x=\"1\" y", u"1st", u"-a", u"a/b", u"a&b"}) {
        EXPECT_THROW(root->createChildNode(bad), qx::invalidXMLNodeError) << qx::string(bad).toUtf8();
        EXPECT_THROW(root->setAttribute(bad, u"v"), qx::invalidXMLNodeError) << qx::string(bad).toUtf8();
        EXPECT_THROW(root->setName(bad), qx::invalidXMLNodeError) << qx::string(bad).toUtf8();
        EXPECT_THROW(qx::xmlNode::createXmlNode(qx::string(bad)), qx::invalidXMLNodeError);
    }
    for (const char16_t* good : {u"a", u"_x", u"ns:tag", u"a-b.c1", u"\u00e4hre"}) {
        EXPECT_TRUE(root->createChildNode(good)) << qx::string(good).toUtf8();
        EXPECT_NO_THROW(root->setAttribute(good, u"v"));
    }
    // A fresh document's root is called "root", and the refused setName calls must have left that
    // name in place.
    EXPECT_EQ(root->name(), u"root");
    // What was accepted reads back as written.
    qx::binaryBuffer out;
    doc->save(out);
    auto again = qx::xmlDocument::createXmlDocument();
    again->load(out.data(), out.size());
    // Five good names were accepted, so exactly five children and five attributes show as well
    // that none of the refused calls left anything behind.
    EXPECT_EQ(again->root()->children().size(), 5u);
    EXPECT_EQ(again->root()->attributes().size(), 5u);
}

// Selection by name keeps document order and exact case: <b/>, <A/> and the trailing text are
// skipped, and index 1 is the second <a>. A name without a match gives an empty list, not an
// error.
TEST(XmlNode, ChildrenOfOneName) {
    auto doc = qx::xmlDocument::createXmlDocument();
    std::string text = "<r><a i=\"1\"/><b/><a i=\"2\"/><A/>t</r>";
    doc->load(text.data(), text.size());
    auto as = doc->children(u"a");
    ASSERT_EQ(as.size(), 2u);
    qx::string i;
    as[1]->getAttribute(u"i", i);
    EXPECT_EQ(i, u"2");
    EXPECT_TRUE(doc->children(u"c").empty());
}

// A comment or processing instruction is left out of the tree, and the text around it, or text
// beside a CDATA section, lies in pieces side by side: all of them are the element's text.
TEST(XmlNode, TextAcrossCommentsAndCdata) {
    struct row {
        const char* xml;
        const char16_t* text;
    };
    const row rows[] = {
        {"<r>Surface_A.stl<!-- main -->\nSurface_I.stl</r>", u"Surface_A.stl\nSurface_I.stl"},
        {"<r>1 2 3\n<?note x?>4 5 6</r>", u"1 2 3\n4 5 6"},
        {"<r>A<![CDATA[<B>]]>C</r>", u"A<B>C"},
        {"<r><![CDATA[x]]></r>", u"x"},
        {"<r>a<e>b</e>c</r>", u"a"},  // an element ends the text, as before
        {"<r><e/>c<!-- -->d</r>", u"cd"},
        {"<r><e/></r>", u""},
    };
    for (const row& r : rows) {
        auto doc = qx::xmlDocument::createXmlDocument();
        doc->load(r.xml, std::string(r.xml).size());
        EXPECT_EQ(doc->text(), qx::string(r.text)) << r.xml;
    }
    // Setting the text replaces every piece of it.
    auto doc = qx::xmlDocument::createXmlDocument();
    const std::string split = "<r>a<!-- -->b<e/>c</r>";
    doc->load(split.data(), split.size());
    // The pieces "a" and "b" on both sides of the comment must both give way to "z". Had only the
    // first been replaced, "b" would still be in the saved text. The child element is not text and
    // has to stay.
    doc->setText(u"z");
    EXPECT_EQ(doc->text(), qx::string(u"z"));
    qx::binaryBuffer out;
    doc->save(out);
    const std::string saved(reinterpret_cast<const char*>(out.data()), out.size());
    EXPECT_EQ(saved.find('b'), std::string::npos) << saved;
    EXPECT_NE(saved.find("<e />"), std::string::npos) << saved;
}
