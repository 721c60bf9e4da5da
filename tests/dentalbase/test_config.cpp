/*
 * Checks the life of the process-wide database configuration: what fails before it is first set,
 * what replacing it does, and what setting it logs. The checks for the unset state run in a child
 * process and come back to the test as one exit code. The other tests call initialize() in the
 * test process itself, so each leaves its configuration behind as the current one.
 */
#include <gtest/gtest.h>

#include "dbFixture.h"
#include "qx/log.h"
#include "qxDentalBase/formatVersion.h"
#include "qxDentalBase/partType.h"

namespace {

using namespace qxdentalbase;

// Before the first initialize; each runs in a fresh process (re-executed death test).
int checksBeforeInitialize() {
    // Each failed check returns its own number, so the child's exit code names the check; 0 means
    // that all of them passed.
    tempFolder t;
    try {
        databaseConfig::instance();
        return 10;
    } catch (const qx::unexpectedErrorException& e) {
        const qx::string* text = e.message().params().find(u"Text");
        if (!text || *text != u"database configuration not yet initialized") return 11;
    }
    auto throwsUnexpected = [](auto&& f) {
        // Only unexpectedErrorException counts as the expected refusal; another exception type
        // passes through and ends the whole run of checks.
        try { f(); } catch (const qx::unexpectedErrorException&) { return true; }
        return false;
    };
    qx::binaryBuffer empty;
    qx::binaryBuffer some = dbtest::bufferOf("x");
    if (!throwsUnexpected([&] { encryptDatabaseFile(some, t.file("a.cvdb")); })) return 20;
    // An empty buffer returns without an error and leaves no file, even with no configuration,
    // whereas the export below must throw for the same empty buffer.
    encryptDatabaseFile(empty, t.file("b.cvdb"));
    if (t.file("b.cvdb").exists()) return 21;
    if (!throwsUnexpected([&] { encryptExportFile(empty, t.file("c.exp")); })) return 22;
    dbtest::writeOlderLayout(t.file("old.cvdb"), "older", dbtest::databaseBase(), true);
    qx::binaryBuffer out;
    decryptDatabaseFile(t.file("old.cvdb"), out);
    if (dbtest::textOf(out) != "older") return 23;
    if (!throwsUnexpected([&] { isInNewerFormatOuter(t.file("old.cvdb")); })) return 30;
    // The limit 0xFFFFFFFF needs the configuration and throws; the explicit limit 3 on the next
    // line is answered without it, and the older file is not above 3.
    if (!throwsUnexpected([&] { isInNewerFormatInner(t.file("old.cvdb"), 0xFFFFFFFFu); })) return 31;
    if (isInNewerFormatInner(t.file("old.cvdb"), 3)) return 32;
    if (!throwsUnexpected([&] { partTypeSet::allPartTypeStrings(); })) return 40;
    if (!throwsUnexpected([&] { partTypeSet::isValidPartTypeValue(2); })) return 41;
    return 0;
}

TEST(DatabaseConfigDeathTest, OperationsThatNeedTheConfigurationThrowBeforeInitialize) {
    // The threadsafe style starts the test program anew for the child; a plain fork would inherit
    // a configuration set by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(checksBeforeInitialize()), ::testing::ExitedWithCode(0), "");
}

TEST(DatabaseConfig, InitializeReplacesAndOlderPointersStayValid) {
    tempFolder a, b;
    databaseConfig* first = databaseConfig::initialize(qx::directory(a.q()), qx::directory(u"/fix"), qx::directory(u"/imp"),
                                                       qx::directory(u"/ls"), u"key1", true);
    EXPECT_EQ(databaseConfig::instance(), first);
    // Empty values and false differ from everything given to the first call, so a setting carried
    // over from it would show below.
    databaseConfig* second = databaseConfig::initialize(qx::directory(b.q()), qx::directory(), qx::directory(),
                                                        qx::directory(), qx::string(), false);
    EXPECT_EQ(databaseConfig::instance(), second);
    EXPECT_EQ(second->folder.fullName(), b.q());
    EXPECT_TRUE(second->fixturefolder.fullName().empty());
    EXPECT_TRUE(second->databaseKey.empty());
    EXPECT_FALSE(second->flag);
    // The replaced configuration is still readable through the pointer held from before.
    EXPECT_EQ(first->folder.fullName(), a.q());
    EXPECT_EQ(first->lsmachinefolder.fullName(), u"/ls");
    EXPECT_EQ(first->databaseKey, u"key1");
    EXPECT_TRUE(first->flag);
}

TEST(DatabaseConfig, InitializeLogsTheFolders) {
    tempFolder t;
    const std::string log = t.at("log.txt");
    ::setenv("CALVORA_LOG_FILE", log.c_str(), 1);
    ::setenv("CALVORA_LOG", "qxdentalbase=debug", 1);
    qxlog::logManager::configure();
    databaseConfig::initialize(qx::directory(u"/db"), qx::directory(), qx::directory(u"/imp"), qx::directory(u"/ls"),
                               u"", false);
    ::unsetenv("CALVORA_LOG");
    ::unsetenv("CALVORA_LOG_FILE");
    // Run again with both variables unset, so that this log setup does not carry over into later
    // tests.
    qxlog::logManager::configure();
    std::vector<unsigned char> bytes = t.file("log.txt").readBytes();
    std::string text(bytes.begin(), bytes.end());
    // The line break after "fixturefolder: " makes the match require an empty value; the text
    // before it alone would match any folder.
    for (const char* line : {"databaseConfig::initialize() entered", "folder: /db", "fixturefolder: \n",
                             "implantfolder: /imp", "lsmachinefolder: /ls"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

} // namespace
