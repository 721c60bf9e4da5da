#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include "qx/logObject.h"
#include "qxGeo/logObjects.h"
#include "qxGeo/meshfactory.h"
#include "fileSizeLimit.h"
#include "tempFolder.h"

using namespace qxGeo;

namespace {

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct dumpFolder {
    tempFolder tmp;
    qxlog::logger* log = qxlog::logManager::getLogger(u"test::dumps");
    dumpFolder() {
        ::setenv("CALVORA_LOG_DUMPDIR", tmp.path.c_str(), 1);
        log->setLevel(qxlog::debug);
    }
    ~dumpFolder() { ::unsetenv("CALVORA_LOG_DUMPDIR"); }
};

polyline3d triangleLine() { return polyline3d({{0, 0, 0}, {1.5, 0, 0}, {0, 0.1, -2}}); }

} // namespace

TEST(Dumps, MeshAndPolylineFiles) {
    dumpFolder d;
    const mesh3d m({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
    qxlog::log_debug(d.log, u"", __FILE__, __LINE__, "test", logMeshToStl::create(u"\\loader\\sub\\mesh.stl", m));
    const mesh3d back = meshfactory::readMeshFromFile(qx::file(qx::string::fromUtf8(d.tmp.at("loader/sub/mesh.stl"))), 0);
    EXPECT_EQ(back.points(), m.points());
    EXPECT_EQ(back.patches(), m.patches());

    qxlog::log_debug(d.log, u"", __FILE__, __LINE__, "test", logPoly3dToBnd::create(u"\\loader\\1_prep.bnd", triangleLine()));
    EXPECT_EQ(contentOf(d.tmp.at("loader/1_prep.bnd")), "0 0 0\n1.5 0 0\n0 0.1 -2\n");

    qxlog::log_debug(d.log, u"", __FILE__, __LINE__, "test", qxlog::logStringToTxt::create(u"a/info.txt", u"one\n", true));
    qxlog::log_debug(d.log, u"", __FILE__, __LINE__, "test", qxlog::logStringToTxt::create(u"a/info.txt", u"zwei\u00df\n", true));
    EXPECT_EQ(contentOf(d.tmp.at("a/info.txt")), "one\nzwei\xC3\x9F\n");
    qxlog::log_debug(d.log, u"", __FILE__, __LINE__, "test", qxlog::logStringToTxt::create(u"a/info.txt", u"new", false));
    EXPECT_EQ(contentOf(d.tmp.at("a/info.txt")), "new");
}

// A dump is written whole or not at all. Written in place, one cut short by a full disk (a
// file size limit here) stayed under its name, empty or half written, and a dump that appends
// left its file with half the new text. Something other than a file under a dump's name (a
// named pipe) is left alone: opened to be written, it held the caller until a reader came.
TEST(Dumps, WholeOrNotAtAll) {
    dumpFolder d;
    const std::string big(64 * 1024, 'x');
    ASSERT_TRUE(qxlog::writeDump(*qxlog::logStringToTxt::create(u"a/info.txt", u"one\n", true)));
    {
        fileSizeLimit full(4096);
        EXPECT_FALSE(qxlog::writeDump(*qxlog::logStringToTxt::create(u"a/info.txt", qx::string::fromUtf8(big), true)));
        EXPECT_FALSE(qxlog::writeDump(*qxlog::logStringToTxt::create(u"a/new.txt", qx::string::fromUtf8(big), false)));
    }
    EXPECT_EQ(contentOf(d.tmp.at("a/info.txt")), "one\n");
    EXPECT_FALSE(qx::file(qx::string::fromUtf8(d.tmp.at("a/new.txt"))).exists());
    EXPECT_EQ(qx::directory(qx::string::fromUtf8(d.tmp.at("a"))).fileIt().count(), 1u) << "no temporary file stays";

    ASSERT_EQ(::mkfifo(d.tmp.at("pipe.bnd").c_str(), 0600), 0);
    EXPECT_FALSE(qxlog::writeDump(*logPoly3dToBnd::create(u"pipe.bnd", triangleLine())));
    struct stat st;
    ASSERT_EQ(::stat(d.tmp.at("pipe.bnd").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(Dumps, NamesNeverLeaveTheFolder) {
    dumpFolder d;
    const char16_t* refused[] = {u"..\\x.bnd", u"\\a\\..\\..\\x.bnd", u"a/./x.bnd", u"C:\\x.bnd", u"", u"\\\\"};
    for (const char16_t* name : refused) {
        EXPECT_FALSE(qxlog::writeDump(*logPoly3dToBnd::create(name, triangleLine()))) << qx::string(name).toUtf8();
    }
    EXPECT_EQ(qx::directory(d.tmp.q()).fileIt().count() + qx::directory(d.tmp.q()).dirIt().count(), 0u);
    // A leading separator or a doubled one is no way out: the name stays beneath the folder.
    EXPECT_TRUE(qxlog::writeDump(*logPoly3dToBnd::create(u"//etc//x.bnd", triangleLine())));
    EXPECT_TRUE(qx::file(qx::string::fromUtf8(d.tmp.at("etc/x.bnd"))).exists());
}

TEST(Dumps, NothingWithoutFolderOrLevel) {
    tempFolder tmp;
    ::unsetenv("CALVORA_LOG_DUMPDIR");
    EXPECT_FALSE(qxlog::writeDump(*logPoly3dToBnd::create(u"x.bnd", triangleLine())));
    ::setenv("CALVORA_LOG_DUMPDIR", tmp.path.c_str(), 1);
    qxlog::logger* quiet = qxlog::logManager::getLogger(u"test::quiet");
    quiet->setLevel(qxlog::info);
    qxlog::log_debug(quiet, u"", __FILE__, __LINE__, "test", logPoly3dToBnd::create(u"x.bnd", triangleLine()));
    EXPECT_FALSE(qx::file(qx::string::fromUtf8(tmp.at("x.bnd"))).exists());
    ::unsetenv("CALVORA_LOG_DUMPDIR");
}
