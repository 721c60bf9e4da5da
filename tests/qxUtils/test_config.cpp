/*
 * Runs small configuration files through the qx readers and writers and checks what the containers
 * then answer. Reader tests write text into a temporary folder, parse it into a configStructure
 * (sections of pairs) or one flat configSet, and look values up. Writer tests go the other way and
 * either read the file back or compare its exact bytes. The lookup tests use a plain front-to-back
 * search over the same names as the reference for which of several similar names is found. The
 * tests build their own data and share no variables.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "qx/config.h"
#include "tempFolder.h"

namespace {

// Returns the value as UTF-8 so that expectations can be plain byte strings. A failed lookup
// becomes the text "<missing>", which keeps it apart from a key that is there with an empty value:
// "k=" gives "", a line without a separator gives "<missing>".
std::string valueOf(const qx::configStructure& s, const char16_t* section, const char16_t* key) {
    qx::string v;
    if (!s.value(section, key, v, true)) return "<missing>";
    return v.toUtf8();
}

TEST(IniFileReader, EdgeCases) {
    tempFolder t;
    // The name of a row serves as file name and as failure message. An empty section addresses the
    // pairs ahead of the first header. The Latin-1 literal is split after \xFC because the
    // following "c" is a hex digit and would be taken into the escape.
    struct { const char* name; std::string content; const char16_t* section; const char16_t* key; const char* value; } cases[] = {
        {"lf", "[s]\nk=v\n", u"s", u"k", "v"},
        {"crlf", "[s]\r\nk=v\r\nk2=w\r\n", u"s", u"k2", "w"},
        {"cr", "[s]\rk=v\rk2=w", u"s", u"k2", "w"},
        {"bom", "\xEF\xBB\xBF[s]\nk=v\n", u"s", u"k", "v"},
        {"indented", "  [ s ]  \n\t key \t=  v w  \n", u"s", u"key", "v w"},
        {"comments", "; c\n[s]\n  ; k=no\nk=v ; kept\n", u"s", u"k", "v ; kept"},
        {"noSeparator", "[s]\njunk line\nk=v\n", u"s", u"junk line", "<missing>"},
        {"emptyValue", "[s]\nk=\n", u"s", u"k", ""},
        {"equalsInValue", "[s]\nk=a=b\n", u"s", u"k", "a=b"},
        {"duplicateLastWins", "[s]\nk=1\nk=2\n", u"s", u"k", "2"},
        {"beforeFirstSection", "top=1\n[s]\nk=v\n", u"", u"top", "1"},
        {"utf8", "[Zähne]\nName=Brücke\n", u"Zähne", u"Name", "Brücke"},
        {"latin1Fallback", "[s]\nName=Br\xFC" "cke\n", u"s", u"Name", "Brücke"},
        {"repeatedSectionMerges", "[s]\na=1\n[t]\nb=2\n[s]\nc=3\n", u"s", u"c", "3"},
        // A comment after a section head, as Windows reads it: the pairs below are that section's.
        {"commentAfterSection", "[mill]\nname=M1\n[cut] ; the laser\nname=L2\n", u"cut", u"name", "L2"},
        {"commentAfterSectionKeepsTheOneBefore", "[mill]\nname=M1\n[cut]\t;x=1\nname=L2\n", u"mill", u"name", "M1"},
        {"textAfterSectionIsNoComment", "[s]\n[a] = 5\n", u"s", u"[a]", "5"},
        {"emptyFile", "", u"s", u"k", "<missing>"},
    };
    for (const auto& c : cases) {
        // A new structure for each row keeps the sections of one file out of the lookups of the
        // next.
        qx::configStructure s;
        qx::iniFileReader(t.file(c.name, c.content)).read(s);
        EXPECT_EQ(valueOf(s, c.section, c.key), c.value) << c.name;
    }
}

// The pair ahead of the first header puts a nameless section at index 0, so One and two follow as
// 1 and 2. The flag of sectionIdx and getValue asks for the exact spelling: "one" gives 1 without
// it and -1 with it. Where sectionIdx answers -1, section() throws for an index out of range or
// for an absent name it may not create.
TEST(IniFileReader, SectionsInOrderAndLookupCase) {
    tempFolder t;
    qx::configStructure s;
    qx::iniFileReader(t.file("a.ini", "top=0\n[One]\nKey=1\n[two]\n")).read(s);
    ASSERT_EQ(s.sectionCount(), 3u);
    EXPECT_EQ(s.sectionName(0), qx::string());
    EXPECT_EQ(s.sectionName(1), qx::string(u"One"));
    EXPECT_EQ(s.sectionIdx(u"one", false), 1);
    EXPECT_EQ(s.sectionIdx(u"one", true), -1);
    qx::string v;
    EXPECT_TRUE(s.section(1).getValue(u"KEY", v, false));
    EXPECT_FALSE(s.section(1).getValue(u"KEY", v, true));
    EXPECT_THROW(s.section(7), qx::unexpectedErrorException);
    EXPECT_THROW(s.section(u"missing", false), qx::unexpectedErrorException);
}

TEST(IniFileReader, MissingFileThrows) {
    tempFolder t;
    qx::configStructure s;
    // The whole chain stands inside the macro, so the test leaves open whether the constructor or
    // read() throws.
    EXPECT_THROW(qx::iniFileReader(qx::file(qx::string::fromUtf8(t.path + "/none.ini"))).read(s),
                 qx::fileNotFoundException);
}

// A kept parse is shared while the bytes stay; a change of the same length, the other reader of
// the same file and a removed file each give what a fresh read gives.
TEST(KeptKeyValueFile, AnswersWhatAFreshReadAnswers) {
    tempFolder t;
    const qx::file f = t.file("k.ini", "[s]\nk=1 2\n");
    const auto first = qx::readKeyValueFileKept(f, false);
    // Compares the handles, not the contents: while the file is unchanged, the second call must
    // give back the very same parse.
    EXPECT_EQ(qx::readKeyValueFileKept(f, false), first);
    EXPECT_EQ(valueOf(*first, u"s", u"k"), "1 2");
    // With the flag set, the line "k=1 2" is split at the blank into "k=1" and "2"; without it, at
    // the "=" into "k" and "1 2". A kept parse therefore belongs to a file and a reader kind
    // together.
    EXPECT_EQ(valueOf(*qx::readKeyValueFileKept(f, true), u"s", u"k=1"), "2");
    t.write("k.ini", "[s]\nk=3 4\n");
    EXPECT_EQ(valueOf(*qx::readKeyValueFileKept(f, false), u"s", u"k"), "3 4");
    // A changed file leads to a new structure. The one a caller already holds keeps its old values
    // and must not be altered in place.
    EXPECT_EQ(valueOf(*first, u"s", u"k"), "1 2");
    ::unlink(t.at("k.ini").c_str());
    EXPECT_THROW(qx::readKeyValueFileKept(f, false), qx::fileNotFoundException);
}

// Stepwise use has an order: open(), then readSection() to move to the next header, then readKey()
// until it returns false at the next header or the end of the file.
TEST(IniFileReader, StepwiseReadingAsTheScriptsDo) {
    tempFolder t;
    qx::iniFileReader r(t.file("s.ini", "a=1\n[x]\nb=2\n"));
    r.open();
    qx::string name, k, v;
    // Passes over "a=1", which stands ahead of the first header, and stops behind [x].
    ASSERT_TRUE(r.readSection(name));
    EXPECT_EQ(name, qx::string(u"x"));
    ASSERT_TRUE(r.readKey(k, v));
    EXPECT_EQ(k + u"=" + v, qx::string(u"b=2"));
    EXPECT_FALSE(r.readKey(k, v));
    EXPECT_FALSE(r.readSection(name));
    // Back at the start, readKey() works without a readSection() before it. This is how the pairs
    // ahead of the first header are reached.
    r.rewind(0);
    ASSERT_TRUE(r.readKey(k, v));
    EXPECT_EQ(k, qx::string(u"a"));
    EXPECT_FALSE(r.readKey(k, v));  // stops at the header
    r.close();
}

// The key ends at the first blank or tab. The blanks after it are dropped, but those inside the
// value stay, so "*AXIS\t 0 0  1" gives "0 0  1" with both inner blanks. A lone word such as
// "flag" is not found as a key.
TEST(CfgFileReader, BlankSeparatedPairs) {
    tempFolder t;
    qx::configStructure s;
    qx::cfgFileReader(t.file("t.cfg", "# spindles\n[job1]\n*JOBID 3\n*AXIS\t 0 0  1\nflag\n")).read(s);
    EXPECT_EQ(valueOf(s, u"job1", u"*JOBID"), "3");
    EXPECT_EQ(valueOf(s, u"job1", u"*AXIS"), "0 0  1");
    EXPECT_EQ(valueOf(s, u"job1", u"flag"), "<missing>");
    int id = 0;
    // Index 0 is job1, so the "# spindles" line made no nameless section ahead of it. Reading into
    // an int converts the stored text.
    EXPECT_TRUE(s.section(0).getValue(u"*JOBID", id));
    EXPECT_EQ(id, 3);
}

// Pairs are split at ":=", so the single colon in "failed: 3" stays part of the value. The [msgs]
// header opens no section here: keys before and after it land in the same set.
TEST(PcfFileReader, ColonEqualsIntoOneSet) {
    tempFolder t;
    qx::configSet set;
    qx::pcfFileReader(t.file("c.pcf", "; call\nprogram := /opt/pp\n[msgs]\nmsg_3:=failed: 3\nhidden:=1\n")).read(set);
    qx::string program, msg;
    int hidden = 0;
    EXPECT_TRUE(set.getValue(u"program", program));
    EXPECT_EQ(program, qx::string(u"/opt/pp"));
    EXPECT_TRUE(set.getValue(u"msg_3", msg));
    EXPECT_EQ(msg, qx::string(u"failed: 3"));
    EXPECT_TRUE(set.getValue(u"hidden", hidden));
    EXPECT_EQ(hidden, 1);
}

TEST(ConfigSet, TypedValuesAndModes) {
    qx::configSet s;
    EXPECT_TRUE(s.setValue(u"n", 5));
    EXPECT_TRUE(s.setValue(u"d", 2.5));
    EXPECT_TRUE(s.setValue(u"b", true));
    EXPECT_TRUE(s.setValue(u"t", u"text"));
    int n = 0;
    double d = 0;
    bool b = false;
    qx::string text;
    EXPECT_TRUE(s.getValue(u"n", n));
    EXPECT_TRUE(s.getValue(u"d", d));
    EXPECT_TRUE(s.getValue(u"b", b));
    EXPECT_TRUE(s.getValue(u"t", text));
    EXPECT_EQ(n, 5);
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(b);
    EXPECT_EQ(text, qx::string(u"text"));

    // 42 is a marker: a lookup that fails, for want of the key or of a conversion, must leave the
    // caller's variable alone.
    int untouched = 42;
    EXPECT_FALSE(s.getValue(u"missing", untouched));
    EXPECT_FALSE(s.getValue(u"t", untouched));  // "text" is no number
    EXPECT_EQ(untouched, 42);

    EXPECT_FALSE(s.setValue(u"new", 1, false));             // no create
    EXPECT_FALSE(s.setValue(u"n", 6, true, 0));             // no replace
    // Replacing alone converts the new value to the type already stored, so the text "7" becomes
    // the int 7 and ptr<int>() still finds it.
    EXPECT_TRUE(s.setValue(u"n", qx::string(u"7"), true, qx::configSet::CS_REPLACE));  // keeps int
    EXPECT_NE(s.find(u"n")->ptr<int>(), nullptr);
    EXPECT_TRUE(s.getValue(u"n", n));
    EXPECT_EQ(n, 7);
    // "x" cannot become an int, so this mode replaces the type along with the value, and
    // ptr<qx::string>() finds it afterwards.
    EXPECT_TRUE(s.setValue(u"n", qx::string(u"x"), true, 3));  // takes the new type
    EXPECT_NE(s.find(u"n")->ptr<qx::string>(), nullptr);
    EXPECT_EQ(s.entries().front().first, qx::string(u"n"));   // order kept
    EXPECT_TRUE(s.erase(u"n"));
    // Four keys were stored, "new" was refused and "n" erased, which leaves three.
    EXPECT_EQ(s.size(), 3u);
}

// Found by a slow load: every lookup walked all names and lower-cased both sides. The names
// are indexed now; a front-to-back search is the oracle for which entry a name finds.
TEST(ConfigLookup, IndexFindsWhatASearchFromTheFrontFinds) {
    // Several spellings of one name, an empty name and a letter outside ASCII. The probes add a
    // spelling that is not stored (aLpHa), a mere prefix (alph) and an absent name.
    const std::vector<qx::string> names = {u"Alpha", u"alpha", u"ALPHA", u"beta", u"Gamma", u"gamma", u"", u"\u00c4x"};
    const std::vector<qx::string> probes = {u"alpha", u"Alpha", u"ALPHA", u"aLpHa", u"BETA", u"beta", u"gamma",
                                            u"GAMMA", u"", u"delta", u"\u00e4x", u"\u00c4x", u"alph"};
    // The reference: position of the first match from the front, or -1.
    auto searched = [](const std::vector<qx::string>& in, const qx::string& name, bool caseSensitive) {
        for (size_t i = 0; i < in.size(); ++i)
            if (caseSensitive ? in[i] == name : in[i].lower() == name.lower()) return static_cast<int>(i);
        return -1;
    };

    qx::configStructure structure;
    qx::configSet set;
    for (size_t i = 0; i < names.size(); ++i) {
        // Creating with the exact-case flag keeps Alpha, alpha and ALPHA as three sections.
        // Without it they would fall together and the positions would no longer match those in
        // names.
        structure.section(names[i], true, true);
        set.setValue(names[i], static_cast<int>(i));
    }
    ASSERT_EQ(structure.sectionCount(), names.size());
    for (const qx::string& p : probes) {
        for (bool cs : {true, false}) {
            SCOPED_TRACE(p.toUtf8() + (cs ? " exact" : " any case"));
            // Sections and keys differ when case is ignored. For "ALPHA" sectionIdx gives 0, the
            // first match of any case, while the set prefers the exact spelling at position 2.
            EXPECT_EQ(structure.sectionIdx(p, cs), searched(names, p, cs));
            // A key of the exact spelling wins; otherwise the first of any case.
            const int expected = searched(names, p, true) >= 0 ? searched(names, p, true) : cs ? -1 : searched(names, p, false);
            // Starts at the value expected for a miss, so the last check also shows that a failed
            // lookup wrote nothing.
            int got = -1;
            EXPECT_EQ(set.getValue(p, got, cs), expected >= 0);
            EXPECT_EQ(got, expected);
        }
    }

    // Erasing keeps the index right for the entries after the erased one.
    std::vector<qx::string> left = names;
    // Unlike getValue, erase without regard to case takes the first match, which is Alpha at 0 and
    // not the entry spelled ALPHA. ALPHA then moves from position 2 to 1, but its stored value is
    // still 2.
    ASSERT_TRUE(set.erase(u"ALPHA", false));
    left.erase(left.begin());
    for (const qx::string& p : probes) {
        SCOPED_TRACE(p.toUtf8());
        int got = -1;
        const int i = searched(left, p, true) >= 0 ? searched(left, p, true) : searched(left, p, false);
        EXPECT_EQ(set.getValue(p, got, false), i >= 0);
        if (i >= 0) {
            EXPECT_EQ(got, i + 1);  // the values are the positions before the erase
        }
    }
    EXPECT_FALSE(set.erase(u"delta", false));
}

// Sets that grow through several sizes of their index, with names that differ only in case,
// Latin-1 letters among them, still find what a search from the front finds.
TEST(ConfigLookup, GrowingSetsFindWhatASearchFromTheFrontFinds) {
    std::vector<qx::string> names;
    for (int i = 0; i < 300; ++i) {
        const qx::string n = u"key" + qx::toString(static_cast<long long>(i % 120));
        names.push_back(i < 120 ? n : i < 240 ? n.upper() : qx::string(u"\u00c4" + n));
    }
    // names holds all 300 from the start, so count limits the search to the entries the set has so
    // far.
    auto searched = [&](size_t count, const qx::string& name, bool caseSensitive) {
        for (size_t i = 0; i < count; ++i)
            if (caseSensitive ? names[i] == name : names[i].sameIgnoringCase(name)) return static_cast<int>(i);
        return -1;
    };
    qx::configSet set;
    for (size_t n = 0; n < names.size(); ++n) {
        set.setValue(names[n], static_cast<int>(n));
        // Checks after every 37th insertion and after the last one, since searching after each
        // would cost far more.
        if (n % 37 != 0 && n + 1 != names.size()) continue;
        // The newest name, an older one in lower case, one that matches only without regard to
        // case and only once entry 247 is in, and one that is never there. At n = 296 the second
        // is KEY28 from position 148, lowered to key28, whose exact match is at 28.
        for (const qx::string& p : {names[n], names[n / 2].lower(), qx::string(u"\u00e4KEY7"), qx::string(u"nokey")}) {
            const int exact = searched(n + 1, p, true);
            for (bool cs : {true, false}) {
                const int expected = exact >= 0 ? exact : cs ? -1 : searched(n + 1, p, false);
                int got = -1;
                EXPECT_EQ(set.getValue(p, got, cs), expected >= 0) << p.toUtf8() << " after " << n;
                EXPECT_EQ(got, expected) << p.toUtf8() << " after " << n;
            }
        }
    }
    EXPECT_EQ(set.size(), names.size());
}

TEST(IniFileWriter, WritesWhatTheReaderReadsBack) {
    tempFolder t;
    qx::configStructure s;
    s.section(u"", true).setValue(u"top", u"1");
    s.section(u"lastncs", true).setValue(u"*ORIG_O", u"0 0 0");
    // Asking again for lastncs with creation on gives the existing section, so three sections come
    // back, not four. The empty value must read back as present and empty.
    s.section(u"lastncs", true).setValue(u"empty", u"");
    s.section(u"Zähne", true).setValue(u"n", 12);
    qx::file f = t.file("out.ini", "");
    qx::iniFileWriter(f).write(s);

    qx::configStructure back;
    qx::iniFileReader(f).read(back);
    EXPECT_EQ(back.sectionCount(), 3u);
    EXPECT_EQ(valueOf(back, u"", u"top"), "1");
    EXPECT_EQ(valueOf(back, u"lastncs", u"*ORIG_O"), "0 0 0");
    EXPECT_EQ(valueOf(back, u"lastncs", u"empty"), "");
    EXPECT_EQ(valueOf(back, u"Zähne", u"n"), "12");
}

TEST(CfgFileWriter, StepwiseWithComments) {
    tempFolder t;
    qx::file f = t.file("w.cfg", "");
    {
        qx::cfgFileWriter w(f);
        w.open(true);
        w.writeSection(u"job3", u"");
        // The third argument is a comment, which goes on a "# " line of its own above the key. The
        // empty one given to writeSection leaves no line.
        w.writeKey(u"*JOBID", u"3", u"spindle left");
        w.close();
    }
    EXPECT_EQ(fileBytes(f.utf8()), "[job3]\r\n# spindle left\r\n*JOBID 3\r\n");
    // Naming a file in a folder that does not exist is accepted here; only open() throws.
    qx::cfgFileWriter bad(qx::file(qx::string::fromUtf8(t.path + "/no/such.cfg")));
    EXPECT_THROW(bad.open(true), qx::writeFileException);
}

} // namespace

// Each refused call must leave nothing in the file and the writer usable, so that after five
// refusals the one good pair is all that reads back.
TEST(ConfigWriters, TextsThatWouldNotReadBackAreRefused) {
    tempFolder t;
    ASSERT_FALSE(t.path.empty());
    const qx::file f(u16(t.at("w.ini")));
    qx::iniFileWriter w(f);
    w.open(true);
    w.writeSection(u"main");
    // Written as it stands, this value would read back as a further section with a key x of its
    // own.
    EXPECT_THROW(w.writeKey(u"k", u"v\r\n[evil]\r\nx=1"), qx::writeFileException);
    EXPECT_THROW(w.writeKey(u"a=b", u"v"), qx::writeFileException);
    EXPECT_THROW(w.writeKey(u"k\nx", u"v"), qx::writeFileException);
    EXPECT_THROW(w.writeKey(u"k", u"v", u"note\nx=2"), qx::writeFileException);
    EXPECT_THROW(w.writeSection(u"s]\n[t"), qx::writeFileException);
    w.writeKey(u"k", u"v");
    w.close();
    qx::configStructure back;
    qx::iniFileReader(f).read(back);
    ASSERT_EQ(back.sectionCount(), 1u);
    EXPECT_EQ(back.section(0).size(), 1u);
    qx::string v;
    EXPECT_TRUE(back.value(u"main", u"k", v));
    EXPECT_EQ(v, u"v");

    qx::cfgFileWriter c(qx::file(u16(t.at("w.cfg"))));
    c.open(true);
    // A blank ends the key in this format, so the line would read back as key "two" with the value
    // "words v".
    EXPECT_THROW(c.writeKey(u"two words", u"v"), qx::writeFileException);
    c.close();
}

// Only a regular file is written: a named pipe that nothing reads held the open for ever, and a
// folder is no file. Either stays as it was.
TEST(ConfigWriters, NoRegularFileUnderTheName) {
    tempFolder t;
    ASSERT_FALSE(t.path.empty());
    ASSERT_EQ(::mkfifo(t.at("pipe.ini").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(t.at("folder.ini").c_str(), 0777), 0);
    for (const char* name : {"pipe.ini", "folder.ini"})
        for (bool replace : {true, false}) {
            qx::iniFileWriter w(qx::file(u16(t.at(name))));
            EXPECT_THROW(w.open(replace), qx::writeFileException) << name << " " << replace;
        }
    struct stat st;
    ASSERT_EQ(::stat(t.at("pipe.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(ConfigWriters, AppendLargeAndUnclosed) {
    tempFolder t;
    const qx::file f = t.file("a.ini", "[a]\r\nx=1\r\n");
    {
        qx::iniFileWriter w(f);
        // false keeps the old text and writes behind it; true, further down, drops it.
        w.open(false);
        w.writeSection(u"b");
        w.writeKey(u"y", u"2");
        w.close();
    }
    EXPECT_EQ(t.read("a.ini"), "[a]\r\nx=1\r\n[b]\r\ny=2\r\n");
    {
        qx::iniFileWriter w(f);
        w.open(true);
        // Without a writeSection() before it, the pair is written with no header above it.
        w.writeKey(u"z", u"3");
    }  // never closed: what was written still reaches the file
    EXPECT_EQ(t.read("a.ini"), "z=3\r\n");

    // More than the writer holds back at once.
    qx::configStructure big;
    for (int i = 0; i < 6000; ++i) big.section(u"s", true).setValue(u"key" + qx::toString(static_cast<long long>(i)), u"value");
    qx::iniFileWriter(f).write(big);
    qx::configStructure back;
    qx::iniFileReader(f).read(back);
    ASSERT_EQ(back.sectionCount(), 1u);
    EXPECT_EQ(back.section(0).size(), 6000u);
    std::string expected = "[s]\r\n";
    for (int i = 0; i < 6000; ++i) expected += "key" + std::to_string(i) + "=value\r\n";
    EXPECT_EQ(t.read("a.ini"), expected);
}

// A file written anew holds the new text alone, whatever was there before: shorter, as long,
// longer, or longer than the writer holds back at once. The oracle is the same text written
// where no file was.
TEST(ConfigWriters, WriteReplacesAnyOldText) {
    tempFolder t;
    qx::configStructure small, big;
    small.section(u"lastncs", true).setValue(u"*ORIG_O", u"1 2 3");
    small.section(u"lasttool", true).setValue(u"*WKZNUMMER", u"7");
    for (int i = 0; i < 6000; ++i) big.section(u"s", true).setValue(u"key" + qx::toString(static_cast<long long>(i)), u"value");
    qx::iniFileWriter(t.file("small.ini")).write(small);
    qx::iniFileWriter(t.file("big.ini")).write(big);
    const std::string smallText = t.read("small.ini"), bigText = t.read("big.ini");
    // Each of the 6000 lines has 11 characters besides its number, and the numbers take 22,890
    // digits. With 5 bytes for the header that makes 88,895 bytes, more than 65,536.
    ASSERT_GT(bigText.size(), 1u << 16);

    const size_t n = smallText.size();
    // The lengths lie one byte either side of the small text and close to the big one, so a
    // leftover tail would show. The bigText row begins with the same bytes as the new text, so
    // only its end can tell the two apart.
    const std::string olds[] = {"", "x", std::string(n - 1, 'o'), std::string(n, 'o'), std::string(n + 1, 'o'),
                                std::string(4096, 'o'), bigText + "tail", std::string(bigText.size() - 1, 'o')};
    for (const std::string& old : olds)
        for (bool large : {false, true}) {
            const std::string wanted = large ? bigText : smallText;
            qx::iniFileWriter(t.file("f.ini", old)).write(large ? big : small);
            EXPECT_EQ(t.read("f.ini"), wanted) << old.size() << " " << large;
        }

    // A text refused half way leaves the lines before it, as the writer left them before.
    qx::configStructure bad = small;
    bad.section(u"lasttool", true).setValue(u"*WKZNUMMER", u"7\r\n[evil]");
    EXPECT_THROW(qx::iniFileWriter(t.file("f.ini", std::string(500, 'o'))).write(bad), qx::writeFileException);
    // The header [lasttool] was written before its value was refused, so the expected text ends
    // right behind that header. None of the 500 old bytes remain.
    EXPECT_EQ(t.read("f.ini"), smallText.substr(0, smallText.find("*WKZ")));
}

TEST(ConfigSet, JoinedTextsReadBackAsText) {
    qx::configSet c;
    const qx::string folder = u"/a";
    c.setValue(u"path", folder + u"/b");  // std::u16string, not qx::string
    qx::string out;
    EXPECT_TRUE(c.getValue(u"path", out));
    EXPECT_EQ(out, u"/a/b");
}
