/*
 * Checks edge cases of the qx utilities: oversized format fields, paths that share one file or are
 * no UTF-8, XML and ini texts, extreme times and log rules. The file tests set up their entries
 * with plain streams and POSIX calls in a temporary folder, then let qx act on them and look at
 * what remains. The writer tests expect refused input to throw, then read the accepted rest back
 * and count it. The log tests steer the shared log configuration through environment variables, so
 * each unsets them and configures again for the tests that follow.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include "qx/binaryBuffer.h"
#include "qx/config.h"
#include "qx/datetime.h"
#include "qx/file.h"
#include "qx/log.h"
#include "qx/string.h"
#include "qx/xml.h"
#include "tempFolder.h"

namespace {

// Reads byte for byte, with no line-end translation. A file that cannot be opened gives an empty
// string, since the iterator then starts at its end.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ReviewFormat, StarWidthsAndWideFieldsKeepTheValue) {
    // A negative * width left-aligns numbers too; INT_MIN must not overflow when negated.
    EXPECT_EQ(qx::string::sformat(u"[%*d]", -3, 7), u"[7  ]");
    EXPECT_EQ(qx::string::sformat(u"[%*s]", -3, u"a"), u"[a  ]");
    // The expected field is 4096 units, one digit and 4095 blanks, so a huge width is capped
    // instead of being padded out in full.
    EXPECT_EQ(qx::string::sformat(u"[%*d]", INT_MIN, 7), u"[7" + qx::string(4095, u' ') + u"]");
    // Fields wider than the scratch buffer keep their digits.
    EXPECT_EQ(qx::string::sformat(u"%600d", 7), qx::string(599, u' ') + u"7");
    EXPECT_EQ(qx::string::sformat(u"%.600f", 1.0), u"1." + qx::string(600, u'0'));
}

// The unchecked core, for a format that is not a literal.
static qx::string& formatWith(qx::string& s, const char16_t* format, ...) {
    // The caller may pass a format that points into s itself, so formatV has to finish reading it
    // before it changes the text of s.
    va_list a;
    va_start(a, format);
    s.formatV(format, a);
    va_end(a);
    return s;
}

TEST(ReviewFormat, TheTextItselfMayBeFormatOrArgument) {
    qx::string s(u"abc");
    // The %s argument is the buffer of s, which is also the target: writing the result there too
    // early would destroy "abc" before it is read.
    s.format(u"%s (%d)", s.c_str(), 5);
    EXPECT_EQ(s, u"abc (5)");
    qx::string f(u"%s-%s-%s-%s-%s");
    // The format has 14 units and the result 24, so the text outgrows the format it is being built
    // from.
    formatWith(f, f.c_str(), u"aaaaaaaaaaaaaaaa", u"b", u"c", u"d", u"e");
    EXPECT_EQ(f, u"aaaaaaaaaaaaaaaa-b-c-d-e");
}

TEST(ReviewFile, CopyOntoAnotherNameOfTheSameFileKeepsTheData) {
    tempFolder t;
    ASSERT_FALSE(t.path.empty());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the links are made.
    std::ofstream(t.at("a.bin"), std::ios::binary) << "precious";
    ASSERT_EQ(::link(t.at("a.bin").c_str(), t.at("hard.bin").c_str()), 0);
    ASSERT_EQ(::symlink(t.at("a.bin").c_str(), t.at("soft.bin").c_str()), 0);
    qx::file a(qx::string::fromUtf8(t.at("a.bin")));
    for (const char* other : {"hard.bin", "soft.bin"}) {
        // Both names lead to the same file as a.bin, so opening the target for writing would empty
        // the source before a byte was read. The copy has to notice this and answer false.
        EXPECT_FALSE(a.copy(qx::file(qx::string::fromUtf8(t.at(other))), true)) << other;
        EXPECT_EQ(contentOf(t.at("a.bin")), "precious") << other;
        EXPECT_EQ(contentOf(t.at(other)), "precious") << other;
    }
}

TEST(ReviewFile, RecursiveRemoveTakesEntriesWhoseNamesAreNoUtf8) {
    tempFolder t;
    ASSERT_FALSE(t.path.empty());
    // The bytes FF and FE occur in no valid UTF-8, so these names cannot pass through
    // string::fromUtf8. The removal has to work on the raw names of the entries.
    const std::string odd = t.at("sub\xff\xfe");
    ASSERT_EQ(::mkdir(odd.c_str(), 0777), 0);
    std::ofstream(odd + "/f\xff.txt") << "x";
    std::ofstream(t.at("g\xff.txt")) << "y";
    qx::directory d(qx::string::fromUtf8(t.path));
    // Declared outside the macro so that a throw and a false answer are reported as separate
    // failures.
    bool removed = false;
    EXPECT_NO_THROW(removed = d.remove(true));
    EXPECT_TRUE(removed);
    EXPECT_FALSE(d.exists());
}

TEST(ReviewFile, RecursiveRemoveOfALinkLeavesTheLinkedFolderAlone) {
    tempFolder t;
    ASSERT_FALSE(t.path.empty());
    const std::string real = t.at("real");
    ASSERT_EQ(::mkdir(real.c_str(), 0777), 0);
    std::ofstream(real + "/keep.txt") << "x";
    ASSERT_EQ(::symlink(real.c_str(), t.at("link").c_str()), 0);
    qx::directory link(qx::string::fromUtf8(t.at("link")));
    // Following the link would delete keep.txt in a folder that was never named for removal.
    EXPECT_FALSE(link.remove(true));
    EXPECT_TRUE(qx::file(qx::string::fromUtf8(real + "/keep.txt")).exists());
}

TEST(ReviewXml, RootNamedLikeTheInternalParkingSurvivesSave) {
    const std::string text = "<qx-parked-nodes><item a=\"1\"/></qx-parked-nodes>";
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->load(text.data(), text.size());
    ASSERT_TRUE(doc->root());
    EXPECT_EQ(doc->root()->name(), u"qx-parked-nodes");
    EXPECT_TRUE(doc->root()->getFirstChildNode(u"item"));
    qx::binaryBuffer out;
    doc->save(out);
    std::string saved(reinterpret_cast<const char*>(out.data()), out.size());
    // The searched text stops after the attribute, so the check does not depend on how the writer
    // closes an empty element.
    EXPECT_NE(saved.find("<item a=\"1\""), std::string::npos) << saved;
}

TEST(ReviewXml, NamesThatAreNoXmlNamesAreRefused) {
    auto doc = qx::xmlDocument::createXmlDocument();
    auto root = doc->root();
    // Covers the empty name, markup characters, blanks, and a digit or hyphen in front. Written
    // out unchecked, a name like "a><b" would turn into different markup.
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
    // The refused setName calls must have left the old name in place.
    EXPECT_EQ(root->name(), u"root");
    // What was accepted reads back as written.
    qx::binaryBuffer out;
    doc->save(out);
    auto again = qx::xmlDocument::createXmlDocument();
    again->load(out.data(), out.size());
    // Five accepted names give five children and five attributes. A refused call that still left
    // something behind would raise these counts.
    EXPECT_EQ(again->root()->children().size(), 5u);
    EXPECT_EQ(again->root()->attributes().size(), 5u);
}

TEST(ReviewConfigWriter, TextsThatWouldNotReadBackAreRefused) {
    tempFolder t;
    ASSERT_FALSE(t.path.empty());
    const qx::file f(qx::string::fromUtf8(t.at("w.ini")));
    qx::iniFileWriter w(f);
    w.open(true);
    w.writeSection(u"main");
    // Written as it stands, this value would read back as a section "evil" with a key x.
    EXPECT_THROW(w.writeKey(u"k", u"v\r\n[evil]\r\nx=1"), qx::writeFileException);
    EXPECT_THROW(w.writeKey(u"a=b", u"v"), qx::writeFileException);
    EXPECT_THROW(w.writeKey(u"k\nx", u"v"), qx::writeFileException);
    EXPECT_THROW(w.writeKey(u"k", u"v", u"note\nx=2"), qx::writeFileException);
    EXPECT_THROW(w.writeSection(u"s]\n[t"), qx::writeFileException);
    w.writeKey(u"k", u"v");
    w.close();
    qx::configStructure back;
    // The writer is closed first, so the reader sees the finished file. One section with one key
    // shows that the refused calls left no partial line behind.
    qx::iniFileReader(f).read(back);
    ASSERT_EQ(back.sectionCount(), 1u);
    EXPECT_EQ(back.section(0).size(), 1u);
    qx::string v;
    EXPECT_TRUE(back.value(u"main", u"k", v));
    EXPECT_EQ(v, u"v");

    qx::cfgFileWriter c(qx::file(qx::string::fromUtf8(t.at("w.cfg"))));
    c.open(true);
    // In this format a blank inside the key is enough for a refusal.
    EXPECT_THROW(c.writeKey(u"two words", u"v"), qx::writeFileException);
    c.close();
}

TEST(ReviewDateTime, HugeDurationsThrowInsteadOfOverflowing) {
    qx::timestamp ts(qx::date(2020, 1, 1), qx::time(12, 0, 0));
    const qx::timestamp before = ts;
    EXPECT_THROW(ts += qx::timeduration(INT64_MAX), qx::exception);
    EXPECT_THROW(ts += qx::timeduration(INT64_MIN), qx::exception);
    // A failed += must leave the timestamp as it was, not half advanced.
    EXPECT_EQ(ts, before);
}

TEST(ReviewDateTime, TimesWithOutOfRangeFieldsCompareWithoutOverflow) {
    // INT_MAX hours are about 7.7e15 milliseconds, far past 32 bits, so the sum needs 64-bit
    // arithmetic. The small time is 3600000.
    const qx::time big(INT_MAX, INT_MAX, INT_MAX, INT_MAX), small(1, 0, 0);
    EXPECT_GT(big.millisecondOfDay(), small.millisecondOfDay());
    EXPECT_TRUE(small < big);
}

TEST(ReviewLog, OversizedNumericLevelIsIgnored) {
    ::setenv("CALVORA_LOG", "review::num=99999999999999999999999,review::ok=2", 1);
    qxlog::logManager::configure();
    // A level too large for a number drops only its own rule: this logger stays off, while the
    // next rule still sets level 2, debug.
    EXPECT_EQ(qxlog::logManager::getLogger(u"review::num")->getLevel(), qxlog::off);
    EXPECT_EQ(qxlog::logManager::getLogger(u"review::ok")->getLevel(), qxlog::debug);
    ::unsetenv("CALVORA_LOG");
    qxlog::logManager::configure();
}

TEST(ReviewLog, ReconfiguringWhileOthersWriteKeepsTheOutputUsable) {
    tempFolder t;
    ASSERT_FALSE(t.path.empty());
    ::setenv("CALVORA_LOG", "review::race=info", 1);
    ::setenv("CALVORA_LOG_FILE", t.at("log.txt").c_str(), 1);
    qxlog::logManager::configure();
    qxlog::logger* l = qxlog::logManager::getLogger(u"review::race");
    std::atomic<bool> stop{false};
    // The lambda holds stop and l by reference, so the thread must be joined before they go out of
    // scope.
    std::thread writer([&] {
        while (!stop.load()) qxlog::log_info(l, u"%s", u"line");
    });
    // Each call sets up the output anew while the writer may be in the middle of a line.
    for (int i = 0; i < 1000; ++i) qxlog::logManager::configure();
    stop.store(true);
    writer.join();
    ::unsetenv("CALVORA_LOG");
    ::unsetenv("CALVORA_LOG_FILE");
    qxlog::logManager::configure();
    EXPECT_NE(contentOf(t.at("log.txt")).find("[review::race] line"), std::string::npos);
}

} // namespace
