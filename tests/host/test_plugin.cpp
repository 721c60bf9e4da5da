// The one plug-in loader and the flat-library loader, on fixture libraries.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include "fixtures/fixtureInterface.h"
#include "library.h"
#include "plugin.h"
#include "tempFolder.h"

namespace {

using calvora::loadError;
using fixturePlugin = calvora::plugin<iFixture>;

std::string fixture(const std::string& name) {
    return std::string(FIXTURE_DIR) + "/" + name;
}

// The message of the loadError that `f` throws, or "" when it throws none.
template <class F>
std::string loadFault(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {  // a loadError, or the answer to a faulty library file
        return e.what();
    }
    return {};
}

} // namespace

TEST(Plugin, CreatesAndReleasesWithTheCountsChecked) {
    fixturePlugin p(fixture("fixturePlugin.so"), "createInterface");
    EXPECT_TRUE(p.canUnload());
    qx::refPtr<iFixture> a = p.create();
    qx::refPtr<iFixture> b = p.create();
    EXPECT_EQ(a->answer(), 42);
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_FALSE(p.canUnload());
    p.release(a);
    EXPECT_FALSE(a);
    EXPECT_FALSE(p.canUnload());  // b is alive
    EXPECT_NE(loadFault([&] { p.unload(); }).find("canUnload is false"), std::string::npos);
    p.release(b);
    EXPECT_TRUE(p.canUnload());
    p.unload();
    EXPECT_NE(loadFault([&] { p.create(); }).find("was unloaded"), std::string::npos);
}

// An interface no fixture offers.
class iOtherFixture : public qx::iRefObj {
public:
    virtual int other() const = 0;
};

TEST(Plugin, AnObjectOfAnotherKindIsRefusedAndReleased) {
    calvora::plugin<iOtherFixture> p(fixture("fixturePlugin.so"), "createInterface", {"an other fixture", 0});
    const std::string fault = loadFault([&] { p.create(); });
    EXPECT_NE(fault.find("fixturePlugin.so is not an other fixture: its object is a "), std::string::npos) << fault;
    EXPECT_NE(fault.find("fixtureObject"), std::string::npos) << fault;
    EXPECT_TRUE(p.canUnload());
}

TEST(Plugin, ReleaseThatIsNotTheLastIsAFault) {
    fixturePlugin p(fixture("fixturePlugin.so"), "createInterface");
    qx::refPtr<iFixture> mine = p.create();
    qx::refPtr<iFixture> other = mine;
    EXPECT_NE(loadFault([&] { p.release(mine); }).find("still has 1 references"), std::string::npos);
    other.reset();
    EXPECT_TRUE(p.canUnload());
}

TEST(Plugin, StaysLoadedWhileAnObjectLives) {
    qx::refPtr<iFixture> survivor;
    {
        fixturePlugin p(fixture("fixturePlugin.so"), "createInterface");
        survivor = p.create();
    }
    EXPECT_EQ(survivor->answer(), 42);  // its code is still there
    survivor.reset();
}

// The host may unload a plug-in while values it made live on in the host's objects (a part's
// fields, a stock property); their code must stay mapped.
TEST(Plugin, DeliveredPluginsStayMappedAfterTheirUnload) {
    const char* const plugins[] = {"loaderExocad.so", "loaderCam5.so", "outputTravon.so",
                                   "outputImes.so",   "outputRendaq.so", "nestingApi.so"};
    for (const char* name : plugins) {
        const std::string file = fixture(name);
        { calvora::flatLibrary lib(file); }
        void* still = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(still, nullptr) << name;
        if (still) ::dlclose(still);
    }
}

TEST(Plugin, LoadFaultsNameFileAndReason) {
    struct faultCase {
        std::string file;
        const char* factory;
        std::string expected;
    };
    // A library file answers as every input does; a named pipe without a writer would make the
    // loader wait for ever.
    tempFolder t;
    const std::string pipe = t.at("pipe.so");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const faultCase cases[] = {
        {fixture("absent.so"), "createInterface", "File " + fixture("absent.so") + " not found!"},
        {pipe, "createInterface", pipe + ": not a regular file"},
        {t.path, "createInterface", t.path + ": not a regular file"},
        {fixture("fixtureNoCanUnload.so"), "createInterface", "does not export canUnload"},
        {fixture("fixturePlugin.so"), "createLoader", "does not export createLoader"},
        {fixture("libfixtureFlat.so"), "createInterface", "does not export canUnload"},
    };
    for (const faultCase& c : cases) {
        const std::string why = loadFault([&] { fixturePlugin p(c.file, c.factory); });
        EXPECT_NE(why.find(c.file), std::string::npos) << why;
        EXPECT_NE(why.find(c.expected), std::string::npos) << why;
    }
}

TEST(Plugin, CanUnloadTrueWithALiveObjectIsAFault) {
    fixturePlugin p(fixture("fixtureLyingCanUnload.so"), "createInterface");
    EXPECT_NE(loadFault([&] { p.create(); }).find("canUnload is true while an object is alive"), std::string::npos);
}

// The error reaches the host's handler after the plug-in object has gone; its class is code of
// the library, which must still be there when the handler reads and destroys it.
TEST(Plugin, AnErrorOfTheFactoryOutlivesThePlugin) {
    std::string what;
    try {
        fixturePlugin p(fixture("fixtureThrowingFactory.so"), "createInterface");
        p.create();
    } catch (const std::exception& e) {
        what = e.what();
    }
    EXPECT_EQ(what, "fixture factory failed");
}

TEST(FlatLibrary, ResolvesOnlyItsNamedExports) {
    calvora::flatLibrary lib(fixture("libfixtureFlat.so"));
    auto add = lib.function<int (*)(int, int)>("fixture_add");
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_FALSE(lib.exports("_Z13fixtureHelperi"));  // marked for export, kept in by the list
    EXPECT_NE(loadFault([&] { lib.function<int (*)()>("fixtureHelper"); }).find("does not export fixtureHelper"),
              std::string::npos);
}

TEST(FlatLibrary, BesideHostKeepsPathsAndPlacesBareNames) {
    EXPECT_EQ(calvora::besideHost("/a/b.so"), "/a/b.so");
    const std::string placed = calvora::besideHost("lib.so");
    EXPECT_EQ(placed.substr(placed.size() - 7), "/lib.so");
}
