// The file module in a temporary folder: names, copy, delete, append, INI and CFG reads.
#include <fstream>
#include <iterator>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include "qx/file.h"
#include "test_mod_support.h"

using namespace modtest;
using qx::script::scriptcontext;

namespace {

// Tests prepare and inspect the temporary folder through these helpers instead of through script
// calls, so an error in the module cannot hide itself: what a script function claims to have done
// is compared with what is on disk.
class ModFile : public tempFolderTest {
protected:

    // Binary mode keeps "\r\n" and zero bytes exactly as given. An existing file is replaced, and
    // the temporary stream is closed at the end of the statement, so the next script call sees the
    // full content.
    void write(const std::string& name, const std::string& content) {
        std::ofstream(dir + "/" + name, std::ios::binary) << content;
    }
    std::string read(const std::string& path) { return fileBytes(path); }
    // True only if the file can be opened for reading, so a file that is there but not readable
    // counts as missing.
    bool exists(const std::string& path) { return std::ifstream(path).good(); }
    // A quoted script literal of a name in the folder.
    std::string q(const std::string& name) { return "\"" + dir + (name.empty() ? "" : "/" + name) + "\""; }
};

} // namespace

// These functions work on the text of a name alone, so the paths need not exist. Each invalid
// character becomes one space: "e?.txt" gives "e .txt". The extension is set behind a dot that the
// function adds itself, which is why "csv" gives "b.csv" but ".csv" gives "b..csv". From "/a/d" to
// "/a/b/c.txt" the way is one step up and then down: "../b/c.txt".
TEST_F(ModFile, NamesWithoutTouchingTheDisk) {
    scriptcontext context;
    struct row {
        std::string script;
        std::string expected;
    } rows[] = {
        {"fsname_replaceinvalidchars(\"a<b>c:d|e?.txt\")", "a b c d e .txt"},
        {"file_make(\"/base/sub\", \"a.txt\")", "/base/sub/a.txt"},
        {"file_make(\"/base/sub/\", \"../a.txt\")", "/base/a.txt"},
        {"file_make(\"/base\\\\x.txt\")", "/base/x.txt"},
        {"file_makeabs(\"/x//y/./z.txt\")", "/x/y/z.txt"},
        {"file_makerelative(\"/a/b/c.txt\", \"/a\")", "b/c.txt"},
        {"file_makerelative(\"/a/b/c.txt\", \"/a/d\")", "../b/c.txt"},
        {"file_exchangeextension(\"/a/b.txt\", \"csv\")", "/a/b.csv"},
        {"file_exchangeextension(\"/a/b.txt\", \".csv\")", "/a/b..csv"},
        {"file_exchangeextension(\"/a/b\", \"csv\")", "/a/b.csv"},
        {"file_name(\"/a/b.tar.gz\")", "b.tar.gz"},
        {"file_path(\"/a/b.tar.gz\")", "/a"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        qx::genericValue v = run(r.script, context);
        // The type is checked before the text is read, and a wrong type ends the whole test, so
        // the rows after it are not run.
        ASSERT_TRUE(v.is<qx::string>());
        EXPECT_EQ(text(v), r.expected);
    }
}

TEST_F(ModFile, NamesStartingWithADotFollowTheScriptBasePath) {
    // Three spellings of the same folder: without a closing separator, with one, and with
    // backslashes. All must lead to the same names.
    for (const char* base : {"/base", "/base/", "\\base\\"}) {
        SCOPED_TRACE(base);
        scriptcontext context;
        // The base path is a global variable of the context, not a setting of the process, so each
        // round starts with a fresh context and sets its own.
        context.setGlobalContextVariable(u"scriptbasepath", qx::genericValue(qx::string(u16(base))));
        // Inside the folder, also when the base path has no closing separator.
        EXPECT_EQ(text(run("file_makeabs(\"./a.txt\")", context)), "/base/a.txt");
        // One step up from "/base" leaves the base folder: "/base/../a.txt" becomes "/a.txt".
        EXPECT_EQ(text(run("file_makeabs(\"../a.txt\")", context)), "/a.txt");
        EXPECT_EQ(text(run("file_makeabs(\"/other/a.txt\")", context)), "/other/a.txt");
    }
    // The variable is needed only for names that start with a dot: an absolute name resolves
    // without it, while "./a.txt" below fails and names the variable it looked for.
    scriptcontext withoutBase;
    EXPECT_EQ(text(run("file_makeabs(\"/other/a.txt\")", withoutBase)), "/other/a.txt");
    const std::string f = runFailure("file_makeabs(\"./a.txt\")");
    EXPECT_NE(f.find("Global variable \"scriptbasepath\" not found"), std::string::npos) << f;
}

// The target folder must exist beforehand and the target file must not. A successful copy returns
// the full name of the new file, so a script can go on working with it.
TEST_F(ModFile, CopyIntoAnExistingFolder) {
    write("src.txt", "content");
    ASSERT_TRUE(qx::directory(temp.q() + u"/to").create());
    scriptcontext context;
    // With the temporary folder as base path, "./src.txt" further down means the file just
    // written.
    context.setGlobalContextVariable(u"scriptbasepath", qx::genericValue(qx::string(u16(dir.c_str()))));

    EXPECT_EQ(text(run("file_copy(" + q("src.txt") + ", " + q("to") + ")", context)), dir + "/to/src.txt");
    EXPECT_EQ(read(dir + "/to/src.txt"), "content");
    // The third parameter renames the copy; without it the copy keeps the name of the source, as
    // in the call above. A fourth parameter is accepted and changes nothing here.
    EXPECT_EQ(text(run("file_copy(\"./src.txt\", " + q("to") + ", \"other.txt\", \"ignored\")", context)),
              dir + "/to/other.txt");
    EXPECT_EQ(read(dir + "/to/other.txt"), "content");

    // The rows rely on the state left by the copies above: "Error copying file" comes up only
    // because to/src.txt was already made by the first call. Moving this table up would break that
    // row.
    struct row {
        std::string script;
        const char* message;
    } rows[] = {
        {"file_copy(" + q("missing.txt") + ", " + q("to") + ")", "file not existing"},
        {"file_copy(" + q("src.txt") + ", " + q("nofolder") + ")", "Error: destination path not existing"},
        {"file_copy(" + q("src.txt") + ", " + q("to") + ")", "Error copying file"},  // the target exists now
        {"file_copy(" + q("src.txt") + ", arr)", "Error retrieving destination path"},
    };
    // An array cannot be read as a path, so this variable triggers the retrieval error of the last
    // row. It has to be set before the loop runs the scripts.
    setVar(context, "arr", qx::genericValue(qx::genericArray{}));
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        expectFailureKeepsResult(r.script, r.message, context);
    }
    // The failed copy must not have created the missing folder on the way.
    EXPECT_FALSE(exists(dir + "/nofolder/src.txt"));
}

TEST_F(ModFile, ExistsAndDelete) {
    write("a.txt", "x");
    EXPECT_TRUE(as<bool>(run("file_exists(" + q("a.txt") + ")")));
    EXPECT_FALSE(as<bool>(run("file_exists(" + q("") + ")")));  // a folder is no file
    // The form with two parameters takes the folder and the name separately; the form with one,
    // used below, takes the full name. The result tells whether the file is gone afterwards, so
    // deleting a missing file also answers true.
    EXPECT_TRUE(as<bool>(run("file_delete(" + q("") + ", \"a.txt\")")));
    EXPECT_FALSE(exists(dir + "/a.txt"));
    EXPECT_TRUE(as<bool>(run("file_delete(" + q("a.txt") + ")")));  // missing: nothing to do
    // A file that cannot be removed is reported.
    EXPECT_FALSE(as<bool>(run("file_delete(\"/proc/self\", \"status\")")));
}

TEST_F(ModFile, AppendTextLines) {
    const std::string name = q("log.txt");
    // No log.txt exists yet, so the first append also has to create the file.
    EXPECT_TRUE(as<bool>(run("file_appendtextline(" + name + ", \"one\")")));
    EXPECT_TRUE(as<bool>(run("file_appendtextline(" + name + ", \"zwei – ä\")")));
    EXPECT_TRUE(as<bool>(run("file_appendtextline(" + name + ", \"\")")));
    // Each line ends with "\r\n" on this platform too, and the text arrives on disk as the same
    // UTF-8 bytes that the script held.
    EXPECT_EQ(read(dir + "/log.txt"), "one\r\nzwei – ä\r\n\r\n");

    // Only the file is created when missing, not its folder.
    const std::string bad = "file_appendtextline(" + q("nofolder/log.txt") + ", \"x\")";
    EXPECT_EQ(runFailure(bad), execFailure(bad, "Error opening file"));
    // Not a regular file: a FIFO without a reader would block for ever, a folder cannot take lines.
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    for (const std::string& other : {q("fifo"), q("")}) {
        const std::string call = "file_appendtextline(" + other + ", \"x\")";
        EXPECT_EQ(runFailure(call), execFailure(call, "Error opening file"));
    }
    scriptcontext context;
    setVar(context, "arr", qx::genericValue(qx::genericArray{}));
    qx::genericValue result;
    EXPECT_NE(runFailure("file_appendtextline(" + name + ", arr)", context, result).find("(Error retrieving str)"),
              std::string::npos);
}

// A write cut short by the file size limit leaves no half line behind.
TEST_F(ModFile, AppendedLineCutShortIsTakenBack) {
    // These are 5 bytes. With the limit of 8 set below, only 3 of the 12 bytes of "0123456789\r\n"
    // still fit, so the write starts and then stops after "012". A limit of 5 or less would not
    // test the taking back of a part.
    write("log.txt", "one\r\n");
    const std::string call = "file_appendtextline(" + q("log.txt") + ", \"0123456789\")";
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    rlimit small = old;
    small.rlim_cur = 8;
    // By default SIGXFSZ ends the process. When it is ignored, the write that passes the limit
    // returns an error instead, which is the case to be tested.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    qx::genericValue v;
    std::string failed;
    // The limit holds for the whole process, including output of the test program that goes to a
    // file. Exceptions are therefore held back until limit and signal handler are restored, and
    // the checks come only after that.
    try {
        v = run(call);
    } catch (...) {
        failed = "the call threw";
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(failed, "");
    EXPECT_FALSE(as<bool>(v));
    EXPECT_EQ(read(dir + "/log.txt"), "one\r\n");
    // With the old limit the same call succeeds and the line follows directly on "one\r\n", which
    // shows that nothing of the first attempt remained in between.
    EXPECT_TRUE(as<bool>(run(call)));
    EXPECT_EQ(read(dir + "/log.txt"), "one\r\n0123456789\r\n");
}

// A name with a zero character in it (here from a hostile INI file) is refused: the system
// would act on the part before the zero, another file.
TEST_F(ModFile, NamesWithAZeroCharacterAreRefused) {
    write("keep.txt", "keep");
    ASSERT_TRUE(qx::directory(temp.q() + u"/to").create());
    static const char content[] = "[s]\nname=keep.txt\0.tmp\n";
    // The length is passed explicitly, less the closing zero of the literal; a string made from
    // the pointer alone would end at the zero inside the name.
    write("bad.ini", std::string(content, sizeof content - 1));
    scriptcontext context;
    const qx::genericValue name = run("file_loadini(" + q("bad.ini") + ", \"s\", \"name\")", context);
    const qx::string* held = name.ptr<qx::string>();
    // 8 characters of "keep.txt", the zero, and 4 of ".tmp" make 13. A size of 8 would mean that
    // the INI read had cut the name, and the calls below would then test an ordinary name.
    ASSERT_TRUE(held && held->size() == 13u);
    setVar(context, "name", name);
    // The full name is joined here because file_make refuses such a name itself, as the last
    // script of the list shows.
    qx::string full(u16(dir.c_str()));
    full += u'/';
    full += *held;
    setVar(context, "full", qx::genericValue(full));
    const std::string scripts[] = {"file_delete(" + q("") + ", name)", "file_exists(full)",
                                   "file_appendtextline(full, \"x\")", "file_copy(full, " + q("to") + ")",
                                   "file_make(" + q("") + ", name)"};
    for (const std::string& script : scripts) {
        SCOPED_TRACE(script);
        qx::genericValue result;
        const std::string f = runFailure(script, context, result);
        EXPECT_NE(f.find("holds a zero character"), std::string::npos) << f;
    }
    // A name cut at the zero would have hit this file: file_delete would have removed it and
    // file_appendtextline would have added a line.
    EXPECT_EQ(read(dir + "/keep.txt"), "keep");
}

// Section and key are compared without regard to case unless the fourth parameter is "true": "sec"
// and "key" find v1 by default but not in the exact comparison. A missing key, section or file is
// an answer, not a failure. The commented line must not replace the value read before it.
TEST_F(ModFile, IniValues) {
    write("a.ini", "top = 1\r\n[Sec]\r\nKey=v1\r\n; Key=commented\r\nempty=\r\n[Other]\r\nk = two words\r\n");
    const std::string f = q("a.ini");
    struct row {
        std::string script;
        const char* expected;
    } rows[] = {
        {"file_loadini(" + f + ", \"\", \"top\")", "1"},
        {"file_loadini(" + f + ", \"Sec\", \"Key\")", "v1"},
        {"file_loadini(" + f + ", \"sec\", \"key\")", "v1"},
        {"file_loadini(" + f + ", \"sec\", \"key\", \"true\")", ""},
        {"file_loadini(" + f + ", \"Sec\", \"Key\", \"true\")", "v1"},
        {"file_loadini(" + f + ", \"Other\", \"k\")", "two words"},
        {"file_loadini(" + f + ", \"Sec\", \"empty\")", ""},
        {"file_loadini(" + f + ", \"Sec\", \"missing\")", ""},
        {"file_loadini(" + f + ", \"Missing\", \"Key\")", ""},
        {"file_loadini(" + q("missing.ini") + ", \"Sec\", \"Key\")", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        qx::genericValue v = run(r.script);
        ASSERT_TRUE(v.is<qx::string>());
        EXPECT_EQ(text(v), r.expected);
    }
    EXPECT_NE(parseFailure("file_loadini(" + f + ", \"Sec\")").find("file_loadini: Number of parameters < 3"),
              std::string::npos);
}

// The first run of blanks divides key and value, and later blanks belong to the value: "other  two
// words" gives "two words". Case of the key is ignored. Only the first section is searched, so
// "key" in sections.cfg gives 1 and never 2.
TEST_F(ModFile, CfgValues) {
    write("a.cfg", "# comment\nkey value\nother  two words\n");
    write("sections.cfg", "[first]\nkey 1\n[second]\nkey 2\n");
    write("comments.cfg", "# nothing but a comment\n");
    // The pairs before the first header are the first section, whatever follows them.
    write("mixed.cfg", "speed 100\n[spindle]\nrpm 5000\n");
    struct row {
        std::string script;
        const char* expected;
    } rows[] = {
        {"file_loadcfg(" + q("a.cfg") + ", \"key\")", "value"},
        {"file_loadcfg(" + q("a.cfg") + ", \"KEY\")", "value"},
        {"file_loadcfg(" + q("a.cfg") + ", \"other\")", "two words"},
        {"file_loadcfg(" + q("a.cfg") + ", \"missing\")", ""},
        {"file_loadcfg(" + q("sections.cfg") + ", \"key\")", "1"},
        {"file_loadcfg(" + q("mixed.cfg") + ", \"speed\")", "100"},
        {"file_loadcfg(" + q("mixed.cfg") + ", \"rpm\")", ""},
        // Nothing read: no first section to look in, and no failure.
        {"file_loadcfg(" + q("comments.cfg") + ", \"key\")", ""},
        {"file_loadcfg(" + q("missing.cfg") + ", \"key\")", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(text(run(r.script)), r.expected);
    }
}

// A script that reads the keys of a large INI file one by one: each call parsed the whole
// file again, so 2,000 reads of a 50,000-key file took over ten minutes under the
// sanitizers.
TEST_F(ModFile, IniKeysReadOneByOneFromALargeFile) {
    std::string ini = "[tools]\n";
    for (int i = 0; i < 50000; ++i) ini += "k" + std::to_string(i) + "=" + std::to_string(i % 7) + "\n";
    write("tools.ini", ini);
    // Script variables hold texts here, and add<int> and issmaller<int> read them as numbers. Each
    // round builds a key from the counter, such as "k12", and makes one separate file_loadini
    // call.
    const std::string script = "{ createvar(i, \"0\"); createvar(sum, \"0\");"
                               " while(issmaller<int>(i, \"2000\"), {"
                               " setvar(sum, add<int>(sum, file_loadini(" + q("tools.ini") + ", \"tools\", strcat(\"k\", i))));"
                               " setvar(i, add<int>(i, \"1\")) }); return(sum) }";
    // The values repeat 0 to 6, which add up to 21. 2000 keys are 285 full rounds and 5 more keys
    // (0 to 4): 285 * 21 + 10 = 5995.
    int expected = 0;
    for (int i = 0; i < 2000; ++i) expected += i % 7;
    EXPECT_EQ(text(run(script)), std::to_string(expected));
}

// Reads between changes of the files see the changes: the same size written again, another
// file in between, and one file read as INI and as CFG.
TEST_F(ModFile, KeyValueReadsFollowTheFiles) {
    scriptcontext context;
    const std::string a = "file_loadini(" + q("a.ini") + ", \"s\", \"k\")";
    const std::string b = "file_loadini(" + q("b.ini") + ", \"s\", \"k\")";
    // CFG divides at blanks, so "k=1" is a whole key there, while INI divides the same line at
    // "=". That lets one file give different answers in the two formats.
    const std::string c = "file_loadcfg(" + q("a.ini") + ", \"k=1\")";
    write("a.ini", "[s]\nk=1\n");
    write("b.ini", "[s]\nk=b\n");
    EXPECT_EQ(text(run(a, context)), "1");
    EXPECT_EQ(text(run(b, context)), "b");
    EXPECT_EQ(text(run(c, context)), "");
    // Only one digit changes and the size stays at 8 bytes, so the size alone cannot tell that the
    // file is new.
    write("a.ini", "[s]\nk=2\n");
    EXPECT_EQ(text(run(a, context)), "2");
    // Without the header the INI read no longer finds section "s", while the CFG read finds key
    // "k=1" with value "x". The CFG read comes first, so its result must not be handed to the INI
    // read after it.
    write("a.ini", "k=1 x\n");
    EXPECT_EQ(text(run(c, context)), "x");
    EXPECT_EQ(text(run(a, context)), "");
    // Once the file is gone its old values must not be served any more, and b.ini must stay
    // readable.
    std::remove((dir + "/a.ini").c_str());
    EXPECT_EQ(text(run(a, context)), "");
    EXPECT_EQ(text(run(b, context)), "b");
}

// A parameter that is present but unreadable fails when the script runs, and the message names
// that parameter. Too few parameters normally fail earlier, at parsing, as the two checks at the
// end show; fsname_replaceinvalidchars() is different, as it parses and fails only when run.
TEST_F(ModFile, RetrievalFailures) {
    scriptcontext context;
    setVar(context, "arr", qx::genericValue(qx::genericArray{}));
    struct row {
        const char* script;
        const char* message;
    } rows[] = {
        {"fsname_replaceinvalidchars()", "Error retrieving name"},
        {"file_make(arr)", "Error retrieving path"},
        {"file_delete(arr)", "Error retrieving path"},
        {"file_makeabs(arr)", "Error retrieving file"},
        {"file_makerelative(\"/a\", arr)", "Error retrieving file"},
        {"file_exchangeextension(\"/a\", arr)", "Error retrieving extension"},
        {"file_exists(arr)", "Error retrieving file"},
        {"file_name(arr)", "Error retrieving file"},
        {"file_path(arr)", "Error retrieving file"},
        {"file_loadini(\"/a\", arr, \"k\")", "Error retrieving section-str"},
        {"file_loadini(\"/a\", \"s\", arr)", "Error retrieving key-str"},
        {"file_loadcfg(\"/a\", arr)", "Error retrieving key-str"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        expectFailureKeepsResult(r.script, r.message, context);
    }
    EXPECT_EQ(parseFailure("file_copy(\"a\")"),
              "Error parsing file_copy(\"a\") | Error parsing file_copy(...) | file_copy: Number of parameters < 2");
    // The inner messages use the function's own spelling, file_appendTextLine, while the outer one
    // repeats the script as written.
    EXPECT_EQ(parseFailure("file_appendtextline(\"a\")"),
              "Error parsing file_appendtextline(\"a\") | Error parsing file_appendTextLine(...) | "
              "file_appendTextLine: Number of parameters < 2");
}
