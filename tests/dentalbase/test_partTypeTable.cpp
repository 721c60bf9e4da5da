/*
 * Checks the switches for extended part types, which are kept in the protected file
 * cvPartType.cvdb, by driving partTypeSet against a folder of the test's own. A test puts a table
 * on disk or starts without one, asks for or changes a switch, and then looks at the answer or at
 * the file itself. Answers can come from a copy in memory, so forgetPartTypeTable is called
 * wherever the disk has to be the witness. The failure tests limit file sizes, change keys or put
 * something in the way, and check that the stored switches survive.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include "dbFixture.h"
#include "fileSizeLimit.h"
#include "lockTurns.h"
#include "qx/guid.h"
#include "qx/log.h"
#include "qx/xml.h"
#include "qxDentalBase/partType.h"
#include "qxdPartTypeTable.h"
#include "qxappBase/appGlobals.h"

namespace {

using namespace qxdentalbase;
using namespace dbtest;

// An unknown name raises no error here: the parser gives it a value without a kind, so a misspelt
// name would quietly ask about another type.
partType type(const char16_t* s) { return partTypeSet::partTypeFromString(s); }

// Keeps the folder in config as well as in the global setting. The two are separate: a test that
// moves to another folder has to change both, or tableFile() goes on naming a file in the old one.
struct tableFixture : dbFolder {
    qx::string config;
    void SetUp() override {
        dbFolder::SetUp();
        config = t.q() + u"/config";
        qxdental::appGlobals::instance().setValue(u"configdbpath", config);
        detail::forgetPartTypeTable();
    }
    qx::file tableFile() const { return qx::file(config + u"/cvPartType.cvdb"); }
    // Builds the table as plain XML. A null second member leaves the valid element out altogether,
    // which is a different case from an empty or false one. The entries carry no id attribute.
    std::string xmlOf(std::initializer_list<std::pair<const char*, const char*>> entries) const {
        std::string x = "<?xml version=\"1.0\"?><qxDatabase version=\"2\"><parttype_table>";
        for (const auto& [name, valid] : entries) {
            x += "<parttype><name>" + std::string(name) + "</name>";
            if (valid) x += "<valid>" + std::string(valid) + "</valid>";
            x += "</parttype>";
        }
        return x + "</parttype_table></qxDatabase>";
    }
    // Puts a table on disk as the library would store it, under the key in force at the time of
    // the call. Forgetting the copy in memory afterwards makes the next question read this file.
    void storeProtected(const std::string& xml) {
        qx::directory(config).create(true);
        qx::binaryBuffer b = bufferOf(xml);
        encryptDatabaseFile(b, tableFile());
        detail::forgetPartTypeTable();
    }
    // The written table: name -> valid text, and the ids.
    std::vector<std::pair<qx::string, qx::string>> written(std::vector<qx::string>* ids = nullptr) {
        qx::binaryBuffer b;
        decryptDatabaseFile(tableFile(), b);
        auto doc = qx::xmlDocument::createXmlDocument();
        doc->load(b.data(), b.size());
        EXPECT_EQ(doc->name(), u"qxDatabase");
        std::vector<std::pair<qx::string, qx::string>> out;
        for (const auto& e : doc->getFirstChildNode(u"parttype_table")->children()) {
            out.emplace_back(e->getFirstChildNode(u"name")->text(), e->getFirstChildNode(u"valid")->text());
            qx::string id;
            e->getAttribute(u"id", id);
            if (ids) ids->push_back(id);
        }
        return out;
    }
};

TEST_F(tableFixture, WithoutTableFileNoExtendedTypeIsValid) {
    for (const auto& s : partTypeSet::allPartTypeStrings()) {
        partType p = type(s.c_str());
        // Ordinary types are usable without any table, while extended ones need a switch;
        // isExtendedValid is false for both when no table says otherwise.
        EXPECT_EQ(partTypeSet::useExtendedParttypes(p), !partTypeSet::isExtendedType(p)) << s.toUtf8();
        EXPECT_FALSE(partTypeSet::isExtendedValid(p));
    }
    std::vector<partType> list;
    partTypeSet::allPartTypes(list, false);
    EXPECT_EQ(list.size(), 21u);
    EXPECT_TRUE(qx::directory(config).exists()) << "the folder is made";
}

TEST_F(tableFixture, TableContentDecides) {
    // The values true, TRUE and 1 switch a type on; maybe and a missing valid element do not. For
    // upperpartial_single, listed twice, the first entry counts.
    storeProtected(xmlOf({{"veneer_single", "true"}, {"thimble_bridge", "TRUE"}, {"crown_single", "true"},
                          {"postandcore_single", "1"}, {"bitesplinttooth_single", nullptr},
                          {"upperpartial_single", "false"}, {"upperpartial_single", "true"},
                          {"veneer_bridge", "maybe"}}));
    struct { const char16_t* type; bool valid; } cases[] = {
        {u"veneer_single", true}, {u"veneer_bridge", false}, {u"thimble_bridge", true},
        {u"postandcore_single", true}, {u"bitesplinttooth_single", false}, {u"upperpartial_single", false},
    };
    for (const auto& c : cases) EXPECT_EQ(partTypeSet::isExtendedValid(type(c.type)), c.valid) << qx::string(c.type).toUtf8();
    std::vector<partType> list;
    partTypeSet::allPartTypes(list, false);
    // The 21 ordinary types plus veneer_single, thimble_bridge and postandcore_single. The entry
    // for crown_single adds nothing, since that type is among the 21 already.
    EXPECT_EQ(list.size(), 24u);
}

TEST_F(tableFixture, PlainXmlTableIsRead) {
    qx::directory(config).create(true);
    const std::string xml = xmlOf({{"veneer_bridge", "true"}});
    // Written without protection: the reader has to accept bare XML as well as the encrypted form.
    bufferOf(xml).writeToFile(tableFile());
    EXPECT_TRUE(partTypeSet::isExtendedValid(type(u"veneer_bridge")));
    EXPECT_FALSE(partTypeSet::isExtendedValid(type(u"veneer_single")));
}

TEST_F(tableFixture, FirstTableInAnEmptyFolder) {
    partTypeSet::setExtendedValid(type(u"veneer_single"), true);
    // crown_single is not an extended type. Its switch is accepted, but the file has rows for the
    // 11 extended types only, which the checks below tell apart.
    partTypeSet::setExtendedValid(type(u"crown_single"), true);
    ASSERT_TRUE(tableFile().exists());
    std::vector<qx::string> ids;
    auto rows = written(&ids);
    ASSERT_EQ(rows.size(), 11u);
    const char16_t* order[] = {u"lowerpartial_single", u"upperpartial_single", u"veneer_single", u"veneer_bridge",
                               u"secondarytelescope_single", u"secondarytelescope_bridge", u"bitesplinttooth_single",
                               u"reducedabutmentcrown_single", u"reducedabutmentcrown_bridge", u"thimble_bridge",
                               u"postandcore_single"};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, order[i]);
        // Row 2 is veneer_single, the one extended type switched on; the first save writes the
        // other ten out as false instead of omitting them.
        EXPECT_EQ(rows[i].second, i == 2 ? u"true" : u"false") << i;
        qx::guid g;
        EXPECT_TRUE(qx::guid::fromString(ids[i], g)) << ids[i].toUtf8();
    }
    // Sorted first because std::unique only finds equal neighbours; if it returns the end, no two
    // rows share an id.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_TRUE(partTypeSet::isExtendedValid(type(u"crown_single"))) << "kept in memory, not written";
    EXPECT_FALSE(t.file("config/cvPartType.backup").exists());
    EXPECT_TRUE(qx::directory(config + u"/dbBackup/v3").exists());

    // Another process sees the file.
    detail::forgetPartTypeTable();
    EXPECT_TRUE(partTypeSet::isExtendedValid(type(u"veneer_single")));
    EXPECT_FALSE(partTypeSet::isExtendedValid(type(u"crown_single")));
}

// The switches of one configuration folder never reach the table of another that the process
// moves to, and moving back reads the first folder's table again.
TEST_F(tableFixture, AnotherConfigurationFolderHasItsOwnTable) {
    const qx::string first = config;
    partTypeSet::setExtendedValid(type(u"veneer_single"), true);
    const auto firstBytes = tableFile().readBytes();

    config = t.q() + u"/otherConfig";
    qxdental::appGlobals::instance().setValue(u"configdbpath", config);
    // No forgetPartTypeTable here, on purpose for the check: the change of path alone must make
    // the library drop the first folder's switches.
    EXPECT_FALSE(partTypeSet::isExtendedValid(type(u"veneer_single")));
    partTypeSet::setExtendedValid(type(u"veneer_bridge"), true);
    for (const auto& [name, valid] : written())
        EXPECT_EQ(valid, name == u"veneer_bridge" ? u"true" : u"false") << name.toUtf8();

    config = first;
    qxdental::appGlobals::instance().setValue(u"configdbpath", config);
    EXPECT_TRUE(partTypeSet::isExtendedValid(type(u"veneer_single")));
    EXPECT_FALSE(partTypeSet::isExtendedValid(type(u"veneer_bridge")));
    // Byte for byte the same, so neither the work in the other folder nor the return to this one
    // wrote to the first table.
    EXPECT_EQ(tableFile().readBytes(), firstBytes);
}

// The write fails at the system's size limit. What lies at the name "FILE.tmp" is kept: the
// rewrite once wrote there and then moved that name onto the table.
TEST_F(tableFixture, FailedWriteKeepsThePreviousTable) {
    storeProtected(xmlOf({{"veneer_single", "true"}}));
    const auto before = tableFile().readBytes();
    // A folder at this name makes itself felt if a save uses the fixed name: it could neither be
    // opened as a file nor be left untouched by a rename.
    ASSERT_EQ(::mkdir(qx::string(config + u"/cvPartType.cvdb.tmp").toUtf8().c_str(), 0755), 0);
    {
        // The braces confine the limit to this one change, so that the checks after it run under
        // normal conditions.
        fileSizeLimit full(100);
        EXPECT_THROW(partTypeSet::setExtendedValid(type(u"thimble_bridge"), true), qx::writeFileException);
    }
    EXPECT_EQ(tableFile().readBytes(), before);
    EXPECT_TRUE(qx::directory(config + u"/cvPartType.cvdb.tmp").exists());
    EXPECT_FALSE(t.file("config/cvPartType.backup").exists());
    EXPECT_TRUE(partTypeSet::isExtendedValid(type(u"thimble_bridge"))) << "the change stays in memory";
}

// A save that the system ends half-way (at its first write past the size limit, as a kill
// would) leaves the table as it was, and the next change keeps every switch.
TEST_F(tableFixture, SaveCutShortKeepsEverySwitch) {
    storeProtected(xmlOf({{"veneer_single", "true"}, {"lowerpartial_single", "true"}}));
    ASSERT_TRUE(killedWhileWriting(1000, [] { partTypeSet::setExtendedValid(type(u"upperpartial_single"), true); }));
    // From here on the answer has to come from the file that the interrupted save left behind, not
    // from memory.
    detail::forgetPartTypeTable();
    EXPECT_TRUE(partTypeSet::isExtendedValid(type(u"veneer_single")));
    partTypeSet::setExtendedValid(type(u"upperpartial_single"), true);
    detail::forgetPartTypeTable();
    for (const char16_t* on : {u"veneer_single", u"lowerpartial_single", u"upperpartial_single"})
        EXPECT_TRUE(partTypeSet::isExtendedValid(type(on))) << qx::string(on).toUtf8();
    EXPECT_FALSE(t.file("config/cvPartType.backup").exists());
}

// Another process switches a type while this one is between reading the table and writing it:
// it waits, then reads the table with this switch, and both stay.
TEST_F(tableFixture, SwitchesOfTwoProcessesAtOnceBothStay) {
    if (!locktest::lockTableReadable()) GTEST_SKIP() << "no /proc/locks to see the other process wait";
    storeProtected(xmlOf({{"lowerpartial_single", "true"}}));
    // Gives this process a copy in memory before the other one starts, the situation in which a
    // save from an old copy could lose a switch.
    EXPECT_FALSE(partTypeSet::isExtendedValid(type(u"veneer_single"))) << "this process has read the table";
    // The first function runs in the child, the second here while the child waits for the lock on
    // the folder. The child's save comes last, so it must build on the file that holds
    // veneer_single and not on what was there when it started.
    const int code = locktest::childWhileLocked(
        qx::directory(config),
        [] {
            detail::forgetPartTypeTable(); // a process of its own has read nothing yet
            partTypeSet::setExtendedValid(type(u"thimble_bridge"), true);
            return 0;
        },
        [] { partTypeSet::setExtendedValid(type(u"veneer_single"), true); });
    EXPECT_EQ(code, 0);
    detail::forgetPartTypeTable();
    // One switch from the original table, one from this process and one from the child: a lost
    // update would show as one of them being off.
    for (const char16_t* on : {u"lowerpartial_single", u"veneer_single", u"thimble_bridge"})
        EXPECT_TRUE(partTypeSet::isExtendedValid(type(on))) << qx::string(on).toUtf8();
}

// A save in another process has the table under its backup name for a moment; a first read
// waits for the save rather than take every type as off for the rest of the process.
TEST_F(tableFixture, FirstReadWaitsForASaveInAnotherProcess) {
    if (!locktest::lockTableReadable()) GTEST_SKIP() << "no /proc/locks to see the other process wait";
    storeProtected(xmlOf({{"veneer_single", "true"}}));
    const std::string table = tableFile().utf8(), backup = qx::string(config + u"/cvPartType.backup").toUtf8();
    // Sets up the moment in the middle of a save by hand: the table is absent under its own name
    // and exists only as the backup.
    ASSERT_EQ(::rename(table.c_str(), backup.c_str()), 0);
    // The child's exit code carries its answer, 0 for on. The rename back happens while the child
    // is still waiting, so a child that did not wait would find no table and return 1.
    const int code = locktest::childWhileLocked(
        qx::directory(config), [] { return partTypeSet::isExtendedValid(type(u"veneer_single")) ? 0 : 1; },
        [&] { ASSERT_EQ(::rename(backup.c_str(), table.c_str()), 0); });
    EXPECT_EQ(code, 0) << "the child read the table as missing";
}

// The table written anew took the default mode and owner: a private table came back readable
// by all, and one an administrator changed became root's, so that the user's next change was
// refused as write protected.
TEST_F(tableFixture, ChangeKeepsTheTablesModeAndOwner) {
    storeProtected(xmlOf({{"veneer_single", "true"}}));
    const std::string path = tableFile().utf8();
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const bool root = ::geteuid() == 0;
    // Only root may give a file to another owner, so for other users the test covers the mode
    // alone.
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    partTypeSet::setExtendedValid(type(u"thimble_bridge"), true);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask strips the file type bits from st_mode and leaves the permissions, which are
    // compared with the 0600 set above.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(std::make_pair(st.st_uid, st.st_gid), std::make_pair(uid_t(65534), gid_t(65534)));
    }
    detail::forgetPartTypeTable();
    EXPECT_TRUE(partTypeSet::isExtendedValid(type(u"thimble_bridge")));
}

// A write the system refuses (past the file size limit, as on a full disk) keeps the system's
// reason as its cause through the protection layer and the file replacement: a report of the
// file alone left the user guessing. (The part-type table's own exceptions have no cause.)
TEST_F(tableFixture, RefusedWritesKeepTheSystemsReason) {
    // No complete backups: the limit is for the files written here.
    for (const qx::string& folder : {t.q(), config}) ASSERT_TRUE(qx::directory(folder + u"/dbBackup/v3").create(true));
    // The fixed seed gives the same bytes on each run. Random bytes do not compress, so 64 KiB of
    // them stay far above the limit of 1024 in whatever form they are stored.
    std::mt19937 random(5);
    std::string noise(64 * 1024, ' ');
    for (char& c : noise) c = static_cast<char>(random());
    const qx::file file = t.file("p.cvdb");
    const auto protect = [&](const qx::file& target, bool exportFile) {
        // A new buffer for each call, because the encrypting functions take it by non-const
        // reference and a row should not depend on what an earlier one left in it.
        qx::binaryBuffer b = bufferOf(noise);
        exportFile ? encryptExportFile(b, target) : encryptDatabaseFile(b, target);
    };
    const struct {
        const char* what;
        qx::file named;
        std::function<void()> write;
    } rows[] = {
        {"database file", file, [&] { protect(file, false); }},
        {"export file", file, [&] { protect(file, true); }},
        {"replaced database file", file,
         [&] {
             // The callback fills a temporary file and the write fails there, yet the exception
             // has to name the target file, which is the one the user knows.
             replaceDatabaseFile(file, [&](qx::temporaryFile& fresh) {
                 qx::binaryBuffer b = bufferOf(noise);
                 encryptDatabaseFile(b, fresh);
             });
         }},
    };
    for (const auto& r : rows) {
        std::unique_ptr<qx::exception> failure;
        {
            const fileSizeLimit full(1024);
            try {
                r.write();
            } catch (const qx::writeFileException& e) {
                // The caught object ends with its handler, so a clone is kept. That lets the
                // checks run after the limit has gone out of scope.
                failure.reset(e.clone());
            }
        }
        ASSERT_TRUE(failure) << r.what;
        EXPECT_EQ(failure->text(), u"Error writing file " + r.named.fullName()) << r.what;
        ASSERT_TRUE(failure->cause()) << r.what;
        // EFBIG is the system's error for a write beyond the size limit; its text must arrive
        // unchanged as the cause.
        EXPECT_EQ(failure->cause()->text(), qx::systemReason(EFBIG).text()) << r.what;
        EXPECT_FALSE(r.named.exists()) << r.what;
    }
}

// The table's exceptions are built from the table file (or its folder) with no inner exception:
// callers, and the NC outputs that send each link as a message, see one link. Why a write
// failed is logged beside the throw.
TEST_F(tableFixture, TableExceptionsHaveNoInnerException) {
    const auto change = [] { partTypeSet::setExtendedValid(type(u"veneer_single"), true); };
    const struct {
        const char* what;
        std::function<void()> make;  // the state the change meets
        std::function<void()> act;
        const char* kind;
        std::function<qx::string()> text;
        const char* logged;  // in the log line beside the throw; null: not checked
    } rows[] = {
        {"a write the system refuses", [&] {
             // No complete backup: the limit is for the table.
             ASSERT_TRUE(qx::directory(config + u"/dbBackup/v3").create(true));
         },
         [&] {
             const fileSizeLimit full(1024);
             change();
         },
         "write", [&] { return u"Error writing file " + tableFile().fullName(); }, "File too large"},
        {"a table it cannot read", [&] { storeProtected(xmlOf({{"veneer_single", "true"}})); initialize(t, u"another key"); },
         change, "write", [&] { return u"Error writing file " + tableFile().fullName(); }, "Invalid file format"},
        {"a folder in the table's place", [&] { ASSERT_TRUE(qx::directory(config + u"/cvPartType.cvdb").create(true)); },
         change, "protected", [&] { return u"File " + tableFile().fullName() + u" is write protected!"; }, nullptr},
        {"a folder that cannot be made", [&] {
             // A regular file stands where the parent folder should be, so the configuration
             // folder cannot be created below it. Only the global setting moves; the loop sets it
             // back for the next row.
             t.file("blocker", "a file");
             qxdental::appGlobals::instance().setValue(u"configdbpath", qx::string(t.q() + u"/blocker/config"));
         },
         change, "folder", [&] { return u"Directory " + t.q() + u"/blocker/config not found!"; }, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts from an empty folder, the usual key, the usual path and no table in
        // memory, since the rows before it change all of these.
        qx::directory(config).remove(true);
        initialize(t);
        qxdental::appGlobals::instance().setValue(u"configdbpath", config);
        detail::forgetPartTypeTable();
        qx::directory(config).create(true);
        r.make();
        std::FILE* log = std::tmpfile();
        ASSERT_TRUE(log);
        qxlog::logManager::setLevel(u"qxdentalbase", qxlog::warn);
        qxlog::logManager::setOutput(log);
        std::unique_ptr<qx::exception> failure;
        std::string kind;
        // The three handlers record which type arrived, as the text alone would not prove it. An
        // exception of another type leaves the loop and fails the test.
        try {
            r.act();
        } catch (const qx::writeFileException& e) {
            failure.reset(e.clone());
            kind = "write";
        } catch (const qx::fileWriteProtectedException& e) {
            failure.reset(e.clone());
            kind = "protected";
        } catch (const qx::dirNotFoundException& e) {
            failure.reset(e.clone());
            kind = "folder";
        }
        // The logger lets go of the stream before it is closed below; otherwise a later log line
        // would go to a closed file.
        qxlog::logManager::setOutput(nullptr);
        qxlog::logManager::setLevel(u"qxdentalbase", qxlog::off);
        std::string logged(4096, '\0');
        // Moves to the start of the log, and also serves as the repositioning that C requires
        // between writing to a stream and reading from it.
        std::rewind(log);
        // The string is first made large enough for the read and then cut to the bytes that were
        // actually read.
        logged.resize(std::fread(logged.data(), 1, logged.size(), log));
        std::fclose(log);
        ASSERT_TRUE(failure);
        EXPECT_EQ(kind, r.kind);
        EXPECT_EQ(failure->text(), r.text());
        EXPECT_EQ(failure->cause(), nullptr);
        if (r.logged) {
            EXPECT_NE(logged.find(r.logged), std::string::npos) << logged;
        }
    }
}

TEST_F(tableFixture, FailedFirstWriteLeavesNothing) {
    // The folder is made beforehand, so it is the write of the table that fails and not an earlier
    // step.
    qx::directory(config).create(true);
    try {
        fileSizeLimit full(100);
        partTypeSet::setExtendedValid(type(u"veneer_single"), true);
        // Reached only if the change went through. FAIL records the failure and returns from the
        // test; it does not throw, so the handler below cannot swallow it.
        FAIL();
    } catch (const qx::writeFileException& e) {
        EXPECT_EQ(e.text(), u"Error writing file " + tableFile().fullName());
    }
    EXPECT_FALSE(tableFile().exists());
    for (const auto& e : std::filesystem::directory_iterator(config.toUtf8()))
        EXPECT_FALSE(e.path().string().ends_with(".tmp")) << e.path() << ": a temporary file stays behind";
}

TEST_F(tableFixture, SomethingElseInThePlaceOfTheTableIsWriteProtected) {
    ASSERT_TRUE(qx::directory(config + u"/cvPartType.cvdb").create(true));
    // Asking is lenient and treats the folder as a missing table with the type off; only the
    // change reports the obstacle.
    EXPECT_FALSE(partTypeSet::isExtendedValid(type(u"veneer_single")));
    EXPECT_THROW(partTypeSet::setExtendedValid(type(u"veneer_single"), true), qx::fileWriteProtectedException);
}

TEST_F(tableFixture, FolderThatCannotBeMadeThrowsEachTime) {
    t.file("blocker", "a file");
    qxdental::appGlobals::instance().setValue(u"configdbpath", qx::string(t.q() + u"/blocker/config"));
    // Two rounds, because the first failure must not be remembered as an empty table that would
    // make the second question answer false without an exception.
    for (int i = 0; i < 2; ++i) {
        try {
            partTypeSet::isExtendedValid(type(u"veneer_single"));
            FAIL();
        } catch (const qx::dirNotFoundException& e) {
            EXPECT_EQ(e.text(), u"Directory " + t.q() + u"/blocker/config not found!");
        }
    }
    EXPECT_THROW(partTypeSet::setExtendedValid(type(u"veneer_single"), true), qx::dirNotFoundException);
    std::vector<partType> list;
    EXPECT_THROW(partTypeSet::allPartTypes(list, false), qx::dirException);
    // An ordinary type is answered without consulting the table, so the missing folder does not
    // matter here.
    EXPECT_TRUE(partTypeSet::useExtendedParttypes(type(u"crown_single")));
}

TEST_F(tableFixture, UnreadableTableIsReadAgainLater) {
    storeProtected(xmlOf({{"veneer_single", "true"}, {"thimble_bridge", "true"}}));
    initialize(t, u"another key");
    EXPECT_FALSE(partTypeSet::isExtendedValid(type(u"veneer_single"))) << "protected with another key";
    // The key is right again and nothing is forgotten by hand: a failed read must not stay in
    // memory as a table with every type off.
    initialize(t);
    EXPECT_TRUE(partTypeSet::isExtendedValid(type(u"veneer_single")));
    partTypeSet::setExtendedValid(type(u"veneer_bridge"), true);
    detail::forgetPartTypeTable();
    // The two stored switches and the new one: the change was merged into the table read with the
    // right key, not written over it.
    for (const char16_t* s : {u"veneer_single", u"thimble_bridge", u"veneer_bridge"})
        EXPECT_TRUE(partTypeSet::isExtendedValid(type(s))) << qx::string(s).toUtf8();
}

TEST_F(tableFixture, ChangeNeverReplacesATableItCannotRead) {
    const std::string xml = xmlOf({{"veneer_single", "true"}, {"thimble_bridge", "true"}});
    const int32_t sum = static_cast<int32_t>(referenceChecksum(databaseBase()));
    // Each case leaves a file that exists but yields no table, for a different reason: wrong key,
    // format 4 where the hand-made table further down uses 3, half of the bytes, or sound XML
    // without a parttype_table element.
    struct { const char* what; std::function<void()> make; } cases[] = {
        {"another installation key", [&] {
             initialize(t, u"the key of the installation");
             storeProtected(xml);
             initialize(t);
         }},
        {"a newer format", [&] { writeHandMade(tableFile(), {xml, databaseBase(), 4, true, {5, sum, 4}}); }},
        {"cut short", [&] {
             storeProtected(xml);
             auto bytes = tableFile().readBytes();
             bytes.resize(bytes.size() / 2);
             tableFile().writeBytes(bytes.data(), bytes.size());
         }},
        {"no table in it", [&] { bufferOf("<qxDatabase version=\"2\"/>").writeToFile(tableFile()); }},
    };
    for (const auto& c : cases) {
        qx::directory(config).create(true);
        c.make();
        detail::forgetPartTypeTable();
        const auto before = tableFile().readBytes();
        // The question gives false without an exception even though the stored table has this type
        // on; the change after it must not take that answer for the content of the file.
        EXPECT_FALSE(partTypeSet::isExtendedValid(type(u"veneer_single"))) << c.what;
        try {
            partTypeSet::setExtendedValid(type(u"veneer_bridge"), true);
            ADD_FAILURE() << c.what;
        } catch (const qx::writeFileException& e) {
            EXPECT_EQ(e.text(), u"Error writing file " + tableFile().fullName()) << c.what;
        }
        // The refusal has to come before anything is moved or written: the bytes are the same and
        // no backup name is left over.
        EXPECT_EQ(tableFile().readBytes(), before) << c.what;
        EXPECT_FALSE(t.file("config/cvPartType.backup").exists()) << c.what;
        qx::directory(config).remove(true);
    }
    // The switches are still there for the installation that wrote them.
    initialize(t, u"the key of the installation");
    storeProtected(xml);
    initialize(t);
    try {
        partTypeSet::setExtendedValid(type(u"veneer_bridge"), true);
        ADD_FAILURE();
    } catch (const qx::writeFileException& e) {
        EXPECT_EQ(e.text(), u"Error writing file " + tableFile().fullName());  // why: in the log
    }
    // Under the right key the stored switches are found again, and the refused veneer_bridge is
    // not among them.
    initialize(t, u"the key of the installation");
    EXPECT_TRUE(partTypeSet::isExtendedValid(type(u"thimble_bridge")));
    EXPECT_FALSE(partTypeSet::isExtendedValid(type(u"veneer_bridge")));
}

// The table read before initialize fails; a switch set afterwards must keep the stored ones.
int readBeforeInitializeThenSet() {
    tempFolder t;
    const qx::string config = t.q();
    qxdental::appGlobals::instance().setValue(u"configdbpath", config);
    std::string xml = "<qxDatabase version=\"2\"><parttype_table><parttype><name>veneer_single</name>"
                      "<valid>true</valid></parttype></parttype_table></qxDatabase>";
    const qx::file table(config + u"/cvPartType.cvdb");
    writeHandMade(table, {xml, databaseBase(), 3, true,
                          {5, static_cast<int32_t>(referenceChecksum(databaseBase())), 3}});
    // This early question is the point of the test: it fails to read the table, and the later
    // change must not build on that empty result.
    if (partTypeSet::isExtendedValid(type(u"veneer_single"))) return 1;
    initialize(t);
    partTypeSet::setExtendedValid(type(u"thimble_bridge"), true);
    detail::forgetPartTypeTable();
    if (!partTypeSet::isExtendedValid(type(u"veneer_single"))) return 2;
    if (!partTypeSet::isExtendedValid(type(u"thimble_bridge"))) return 3;
    return 0;
}

TEST(PartTypeTableDeathTest, ReadBeforeInitializeThenSetKeepsTheStoredSwitches) {
    // In this style the child runs the test program afresh instead of continuing from a fork, so
    // an initialize done by earlier tests is not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The function returns before std::exit is called, so its local tempFolder is destroyed;
    // std::exit by itself would not unwind local objects.
    EXPECT_EXIT(std::exit(readBeforeInitializeThenSet()), ::testing::ExitedWithCode(0), "");
}

} // namespace
