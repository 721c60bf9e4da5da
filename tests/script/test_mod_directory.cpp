// The directory module in a temporary folder: listing, and the current folder set and restored.
#include <fstream>
#include "qx/file.h"
#include "test_mod_support.h"

using namespace modtest;
using qx::script::scriptcontext;

namespace {

class ModDirectory : public tempFolderTest {
protected:
    void touch(const std::string& name) { std::ofstream(dir + "/" + name) << "x"; }

    std::vector<std::string> listing(const std::string& script) {
        qx::genericValue v = run(script);
        std::vector<std::string> names;
        const auto* array = v.ptr<qx::genericArray>();
        EXPECT_TRUE(array) << script;
        if (array)
            for (const qx::genericValue& e : *array) names.push_back(text(e));
        return names;
    }
};

} // namespace

TEST_F(ModDirectory, ListsTheFolderOwnFilesAsFullNames) {
    touch("b.txt");
    touch("a.txt");
    touch("c.log");
    touch(".hidden");
    ASSERT_TRUE(qx::directory(temp.q() + u"/sub").create());
    touch("sub/inner.txt");

    const std::string q = "\"" + dir + "\"";
    EXPECT_EQ(listing("directory_getallfiles(" + q + ")"),
              (std::vector<std::string>{dir + "/.hidden", dir + "/a.txt", dir + "/b.txt", dir + "/c.log"}));
    EXPECT_EQ(listing("directory_getallfiles(" + q + ", \"*.txt\")"),
              (std::vector<std::string>{dir + "/a.txt", dir + "/b.txt"}));
    EXPECT_EQ(listing("directory_getallfiles(" + q + ", \"*.none\")"), std::vector<std::string>{});
    EXPECT_EQ(listing("directory_getallfiles(\"" + dir + "/missing\")"), std::vector<std::string>{});

    // Each element serves as a file name of the file module.
    scriptcontext context;
    setVar(context, "files", run("directory_getallfiles(" + q + ", \"c.*\")"));
    const qx::genericArray& files = *context.variable(u"files").ptr<qx::genericArray>();
    ASSERT_EQ(files.size(), 1u);
    setVar(context, "first", files[0]);
    EXPECT_TRUE(as<bool>(run("file_exists(first)", context)));
}

// A name holding "\" on disk (say from an unpacked archive) cannot be named here: every name
// takes "\" as a separator, so "..\victim.txt" in sub would be listed as victim.txt beside sub,
// and a script deleting what it lists would delete that.
TEST_F(ModDirectory, NamesHoldingABackslashAreNotListed) {
    touch("victim.txt");
    ASSERT_TRUE(qx::directory(temp.q() + u"/sub").create());
    touch("sub/..\\victim.txt");
    touch("sub/a\\b.txt");
    touch("sub/ok.txt");
    EXPECT_EQ(listing("directory_getallfiles(\"" + dir + "/sub\")"), std::vector<std::string>{dir + "/sub/ok.txt"});
}

TEST_F(ModDirectory, CurrentFolderSetAndRead) {
    const std::string q = "\"" + dir + "\"";
    qx::genericValue v = run("directory_setcurrent(" + q + ")");
    ASSERT_TRUE(v.is<bool>());
    EXPECT_TRUE(*v.ptr<bool>());
    EXPECT_EQ(text(run("directory_getcurrent(\"ignored\")")), dir);
    EXPECT_EQ(text(run("file_makeabs(\"rel.txt\")")), dir + "/rel.txt");  // relative names follow

    // A folder that cannot be made current is an answer, not a failure.
    v = run("directory_setcurrent(\"" + dir + "/missing\")");
    EXPECT_FALSE(as<bool>(v));
    EXPECT_EQ(text(run("directory_getcurrent()")), dir);
}

TEST_F(ModDirectory, Failures) {
    scriptcontext context;
    setVar(context, "arr", qx::genericValue(qx::genericArray{}));
    qx::genericValue result(qx::string(u"kept"));
    EXPECT_EQ(runFailure("directory_getallfiles(arr)", context, result),
              "Error executing script \"directory_getallfiles(arr)\" (Error retrieving path)");
    EXPECT_EQ(runFailure("directory_setcurrent(arr)", context, result),
              "Error executing script \"directory_setcurrent(arr)\" (Error retrieving directoryname)");
    EXPECT_EQ(text(result), "kept");
    EXPECT_EQ(parseFailure("directory_setcurrent()"),
              "Error parsing directory_setcurrent() | Error parsing directory_setcurrent(...) | "
              "directory_setcurrent: Number of parameters < 1");
}
