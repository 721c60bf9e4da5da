// The external-code module: loaddll's search (as given, "-d" variant, module folder) with a
// library built in the tree, and runexe with a small program that records its arguments.
#include <dlfcn.h>
#include <link.h>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include "qx/file.h"
#include "test_mod_support.h"

using namespace modtest;
using qx::script::scriptcontext;

namespace {

// Where the fixtures are: set by the build, or by the environment for a hand-made build.
std::string fixture(const char* builtIn, const char* env) {
    if (builtIn && *builtIn) return builtIn;
    const char* e = std::getenv(env);
    return e ? e : "";
}

#ifdef QXSCRIPT_FIXTURE_LIB
const char* const kLib = QXSCRIPT_FIXTURE_LIB;
#else
const char* const kLib = nullptr;
#endif
#ifdef QXSCRIPT_FIXTURE_EXE
const char* const kExe = QXSCRIPT_FIXTURE_EXE;
#else
const char* const kExe = nullptr;
#endif

std::string realPath(const std::string& p) {
    char buf[PATH_MAX];
    return ::realpath(p.c_str(), buf) ? std::string(buf) : p;
}

// The file a loaded library came from.
std::string loadedFrom(void* handle) {
    struct link_map* map = nullptr;
    if (!handle || ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return "<none>";
    return realPath(map->l_name);
}

class ModExternal : public tempFolderTest {
protected:
    void SetUp() override {
        lib = fixture(kLib, "QXSCRIPT_FIXTURE_LIB");
        exe = fixture(kExe, "QXSCRIPT_FIXTURE_EXE");
        tempFolderTest::SetUp();
    }
    void copyLib(const std::string& to) {
        ASSERT_TRUE(qx::file(u16(lib.c_str())).copy(qx::file(u16(to.c_str())), true)) << to;
    }
    std::string read(const std::string& path) { return fileBytes(path); }
    void* loaded(const std::string& script) {
        qx::genericValue v = run(script);
        EXPECT_TRUE(v.is<void*>()) << script;
        return v.is<void*>() ? *v.ptr<void*>() : nullptr;
    }

    std::string lib, exe;
};

#define NEED(path)                                                   \
    if ((path).empty()) GTEST_SKIP() << "fixture not built: " #path

} // namespace

TEST_F(ModExternal, LoadsTheNamedLibraryWhoseInitialisationRegistersAModule) {
    NEED(lib);
    copyLib(dir + "/libfix.so");
    void* h = loaded("loaddll(\"" + dir + "/libfix.so\")");
    ASSERT_TRUE(h);
    EXPECT_EQ(loadedFrom(h), realPath(dir + "/libfix.so"));
    qx::genericValue v = run("fixture_answer()");
    EXPECT_EQ(as<int32_t>(v), 42);
}

TEST_F(ModExternal, FindsTheDebugVariantBesideIt) {
    NEED(lib);
    copyLib(dir + "/libvar-d.so");
    EXPECT_EQ(loadedFrom(loaded("loaddll(\"" + dir + "/libvar.so\")")), realPath(dir + "/libvar-d.so"));
    copyLib(dir + "/libboth.so");
    copyLib(dir + "/libboth-d.so");
    EXPECT_EQ(loadedFrom(loaded("loaddll(\"" + dir + "/libboth.so\")")), realPath(dir + "/libboth.so"));
}

TEST_F(ModExternal, FallsBackToTheModuleFolder) {
    NEED(lib);
    qx::directory moduleFolder;
    ASSERT_TRUE(qx::getModulePath(qx::string(), moduleFolder));
    const std::string name = u8(qx::fsEntryName(u16(lib.c_str())).name(0));
    if (realPath(u8(moduleFolder.fullName()) + "/" + name) != realPath(lib))
        GTEST_SKIP() << "the fixture library is not beside the test program";
    ASSERT_TRUE(qx::directory(temp.q()).makeCurrent());  // not in the current folder
    EXPECT_EQ(loadedFrom(loaded("loaddll(\"" + name + "\")")), realPath(lib));
}

TEST_F(ModExternal, LoadFailures) {
    const std::string missing = "loaddll(\"" + dir + "/nowhere.so\")";
    EXPECT_EQ(runFailure(missing), execFailure(missing, "file not found"));
    // A file that is no library: the loader refuses it, which is no failure.
    std::ofstream(dir + "/text.so") << "not a library";
    qx::genericValue v = run("loaddll(\"" + dir + "/text.so\")");
    ASSERT_TRUE(v.is<void*>());
    EXPECT_EQ(*v.ptr<void*>(), nullptr);
    EXPECT_NE(parseFailure("loaddll()").find("loadDLL: Number of parameters < 1"), std::string::npos);
}

TEST_F(ModExternal, RunsAProgramWithAnArgumentVectorAndWaits) {
    NEED(exe);
    scriptcontext context;
    // The command-line rule: quotes group and go, \" is a quote, "" an empty argument.
    const std::string out = dir + "/args.txt";
    setVar(context, "exe", qx::genericValue(u16(exe.c_str())));
    setVar(context, "params", qx::genericValue(u16(("\"" + out + "\" \"two words\" a\\\"b \"\" back\\slash $HOME;x").c_str())));
    qx::genericValue result(qx::string(u"kept"));
    runInto("runexe(exe, params, \"w\")", context, result);
    EXPECT_EQ(read(out), "two words\na\"b\n\nback\\slash\n$HOME;x\n");
    EXPECT_EQ(text(result), "kept");
}

// An argument with a zero character in it (here from a hostile INI file) is refused: the
// program would get only the part before the zero, another file name.
TEST_F(ModExternal, AnArgumentWithAZeroCharacterIsRefused) {
    NEED(exe);
    static const char content[] = "[s]\nname=keep.txt\0.tmp\n";
    std::ofstream(dir + "/bad.ini", std::ios::binary) << std::string(content, sizeof content - 1);
    scriptcontext context;
    const std::string out = dir + "/args.txt";
    setVar(context, "exe", qx::genericValue(u16(exe.c_str())));
    setVar(context, "out", qx::genericValue(u16(out.c_str())));
    setVar(context, "ini", qx::genericValue(u16((dir + "/bad.ini").c_str())));
    const std::string script = "runexe(exe, strcat(out, \" \", file_loadini(ini, \"s\", \"name\")), \"w\")";
    qx::genericValue result;
    EXPECT_NE(runFailure(script, context, result).find("(error starting exe"), std::string::npos);
    EXPECT_FALSE(qx::file(u16(out.c_str())).exists());
}

TEST_F(ModExternal, FlagLettersThatWait) {
    NEED(exe);
    int n = 0;
    for (const char* flags : {"w", "W", " w", "w,h", "h, w", "x,w"}) {
        SCOPED_TRACE(flags);
        const std::string out = dir + "/out" + std::to_string(n++) + ".txt";
        run("runexe(\"" + exe + "\", \"" + out + " done\", \"" + flags + "\")");
        EXPECT_EQ(read(out), "done\n");  // there as soon as runexe returns
    }
}

TEST_F(ModExternal, StartsWithoutWaiting) {
    NEED(exe);
    const std::string out = dir + "/late.txt";
    for (const char* flags : {"", "h", "wh"}) {
        SCOPED_TRACE(flags);
        std::remove(out.c_str());
        run("runexe(\"" + exe + "\", \"" + out + " late\", \"" + flags + "\")");
        // The program still runs on its own; give it its time before the folder goes.
        for (int i = 0; i < 200 && read(out) != "late\n"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(read(out), "late\n");
    }
}

TEST_F(ModExternal, AProgramThatDoesNotStartIsAnError) {
    scriptcontext context;
    qx::genericValue result(qx::string(u"kept"));
    const std::string script = "runexe(\"" + dir + "/nosuchprogram\", \"a\", \"w\")";
    EXPECT_EQ(runFailure(script, context, result),
              "Error executing script \"" + script + "\" (error starting exe " + dir + "/nosuchprogram)");
    std::ofstream(dir + "/notexecutable") << "#!/bin/sh\n";
    const std::string notExe = "runexe(\"" + dir + "/notexecutable\")";
    EXPECT_NE(runFailure(notExe).find("(error starting exe"), std::string::npos);
    EXPECT_EQ(text(result), "kept");
    setVar(context, "arr", qx::genericValue(qx::genericArray{}));
    EXPECT_EQ(runFailure("runexe(arr)", context, result), "Error executing script \"runexe(arr)\" (error retrieving exe)");
}
