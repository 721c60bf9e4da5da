// calvora db end to end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include "qx/binaryBuffer.h"
#include "qx/compoundDoc.h"
#include "fileSizeLimit.h"
#include "runProgram.h"
#include "tempFolder.h"

namespace {

programRun db(const tempFolder& t, std::vector<std::string> args) {
    std::vector<std::string> all = {CALVORA_EXE, "db", "--key-bases", t.at("bases.txt")};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram(std::move(all));
}

const std::string kDatabaseBase = "database base for the tests, 40 bytes..";

struct dbCommand : ::testing::Test {
    tempFolder t;
    void SetUp() override {
        t.file("bases.txt", kDatabaseBase + "\nalternative base\nexport base\n");
        ::mkdir(t.at("db").c_str(), 0755);
    }
    std::string read(const std::string& name) {
        std::ifstream f(t.at(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // A file of the older layout, made the way the product made them.
    void olderLayout(const std::string& name, const std::string& payload, const std::string& base = kDatabaseBase) {
        qx::binaryBuffer b;
        b.write(payload.data(), payload.size());
        b.xxorDontUseAnyLonger(reinterpret_cast<const unsigned char*>(base.data()), base.size());
        b.gzCompress();
        b.writeToFile(t.file(name));
    }
};

TEST_F(dbCommand, EncryptDecryptAndFormat) {
    t.file("in.xml", "<qxDatabase/>");
    for (const char* kind : {"", "--export"}) {
        std::vector<std::string> enc = {"--db", t.at("db"), "encrypt", t.at("in.xml"), t.at("db/p.cvdb")};
        std::vector<std::string> dec = {"--db", t.at("db"), "decrypt", t.at("db/p.cvdb"), t.at("out.xml")};
        if (*kind) { enc.push_back(kind); dec.push_back(kind); }
        programRun o = db(t, enc);
        ASSERT_EQ(o.code, 0) << o.err;
        o = db(t, dec);
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(read("out.xml"), "<qxDatabase/>");
    }
    programRun o = db(t, {"format", t.at("db/p.cvdb")});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "3\n");
    // A file of the older layout has no format number, -1; plain XML is no protected file.
    olderLayout("db/old.cvdb", "<qxDatabase/>");
    olderLayout("old.export", "<qxExport/>", "export base");
    for (const char* old : {"db/old.cvdb", "old.export"}) {
        o = db(t, {"format", t.at(old)});
        EXPECT_EQ(o.code, 0) << old << "\n" << o.err;
        EXPECT_EQ(o.out, "-1\n") << old;
    }
    o = db(t, {"format", t.at("in.xml")});
    EXPECT_EQ(o.code, 2) << o.out;
    EXPECT_EQ(o.out, "");
    o = db(t, {"--db", t.at("db"), "check"});
    EXPECT_EQ(o.code, 0) << o.err;
}

// Two temporary names, each adding to the target's, meet here: a target whose name is near the
// longest a folder entry may have could not be written.
TEST_F(dbCommand, EncryptToTheLongestName) {
    t.file("in.xml", "<qxDatabase/>");
    const std::string name = "db/" + std::string(250, 'p') + ".cvdb";
    programRun o = db(t, {"--db", t.at("db"), "encrypt", t.at("in.xml"), t.at(name)});
    ASSERT_EQ(o.code, 0) << o.err;
    o = db(t, {"--db", t.at("db"), "decrypt", t.at(name), t.at("out.xml")});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(read("out.xml"), "<qxDatabase/>");
}

TEST_F(dbCommand, InstallationKeyComesFromAFile) {
    t.file("in.xml", "<a/>");
    t.file("key.txt", "K\xc3\xa4y\n");
    t.file("other.txt", "other\n");
    t.file("bom.txt", "\xEF\xBB\xBFK\xc3\xa4y\r\n");
    ASSERT_EQ(db(t, {"--key-file", t.at("key.txt"), "encrypt", t.at("in.xml"), t.at("k.cvdb")}).code, 0);
    EXPECT_EQ(db(t, {"--key-file", t.at("key.txt"), "decrypt", t.at("k.cvdb"), t.at("o.xml")}).code, 0);
    EXPECT_EQ(db(t, {"--key-file", t.at("bom.txt"), "decrypt", t.at("k.cvdb"), t.at("o.xml")}).code, 0)
        << "a byte-order mark is no part of the key";
    programRun o = db(t, {"--key-file", t.at("other.txt"), "decrypt", t.at("k.cvdb"), t.at("o.xml")});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, "calvora: Invalid file format in File " + t.at("k.cvdb") + "!\n");
}

TEST_F(dbCommand, ConvertMakesFormatThreeWithOneCompleteBackup) {
    olderLayout("db/parts.cvdb", "<parts/>");
    olderLayout("db/other.cvdb", "<other/>");
    programRun o = db(t, {"--db", t.at("db"), "convert", t.at("db/parts.cvdb")});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "3\n");
    EXPECT_FALSE(t.file("db/parts.backup").exists());
    EXPECT_TRUE(t.file("db/dbBackup/v3/parts.cvdb").exists());
    EXPECT_TRUE(t.file("db/dbBackup/v3/other.cvdb").exists());
    o = db(t, {"--db", t.at("db"), "decrypt", t.at("db/parts.cvdb"), t.at("out.xml")});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(read("out.xml"), "<parts/>");

    // The second file is converted without another complete backup.
    ::unlink(t.at("db/dbBackup/v3/other.cvdb").c_str());
    ASSERT_EQ(db(t, {"--db", t.at("db"), "convert", t.at("db/other.cvdb")}).code, 0);
    EXPECT_FALSE(t.file("db/dbBackup/v3/other.cvdb").exists());
}

// A part-type table of plain XML, which the table's reader takes as it stands, keeps its switches
// through a convert: read through the older layout, it was stored scrambled, every type off.
TEST_F(dbCommand, ConvertKeepsAPlainXmlTable) {
    ::mkdir(t.at("cfg").c_str(), 0755);
    t.file("cfg/cvPartType.cvdb", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<qxDatabase version=\"2\"><parttype_table><parttype>"
                                  "<name>veneer_single</name><valid>true</valid></parttype></parttype_table></qxDatabase>\r\n");
    const auto listed = [&] { return db(t, {"--config-db", t.at("cfg"), "parttypes"}).out; };
    ASSERT_NE(listed().find("veneer_single on"), std::string::npos);
    programRun o = db(t, {"--db", t.at("cfg"), "convert", t.at("cfg/cvPartType.cvdb")});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "3\n");
    EXPECT_NE(listed().find("veneer_single on"), std::string::npos);
}

// The new file cannot be written (the system's size limit); a folder at "FILE.tmp" is none of the
// library's names and stays.
TEST_F(dbCommand, FailedConvertPutsTheFileBack) {
    olderLayout("db/parts.cvdb", "<parts/>");
    const std::string before = read("db/parts.cvdb");
    ::mkdir(t.at("db/parts.cvdb.tmp").c_str(), 0755);
    const programRun o = runUnderFileSizeLimit(
        1024, {CALVORA_EXE, "db", "--key-bases", t.at("bases.txt"), "--db", t.at("db"), "convert", t.at("db/parts.cvdb")});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, "calvora: Error writing file " + t.at("db/parts.cvdb") + ": File too large\n");
    EXPECT_EQ(read("db/parts.cvdb"), before);
    EXPECT_FALSE(t.file("db/parts.backup").exists());
    EXPECT_TRUE(std::filesystem::is_directory(t.at("db/parts.cvdb.tmp")));
}

// A convert cut short while the new file is written (its first write past the size limit fails;
// the host does not let the signal end it) leaves the database file as it was.
TEST_F(dbCommand, ConvertCutShortKeepsTheDatabaseFile) {
    // An XML document (as every database file holds) of random letters, which gzip cannot shrink
    // below the limit.
    const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.";
    std::string payload(1 << 20, 'a');
    std::mt19937 random(7);
    for (char& c : payload) c = letters[random() % 64];
    payload = "<parts>" + payload + "</parts>";
    olderLayout("db/parts.cvdb", payload);
    ::mkdir(t.at("db/dbBackup").c_str(), 0755);
    ::mkdir(t.at("db/dbBackup/v3").c_str(), 0755);
    const std::string before = read("db/parts.cvdb");
    std::vector<std::string> args = {CALVORA_EXE, "db", "--key-bases", t.at("bases.txt"), "--db", t.at("db"),
                                     "convert", t.at("db/parts.cvdb")};
    const programRun cut = runUnderFileSizeLimit(256 * 1024, args);
    ASSERT_EQ(cut.code, 2) << cut.err;
    EXPECT_TRUE(read("db/parts.cvdb") == before) << "the database file is gone or changed";
    programRun o = db(t, {"--db", t.at("db"), "convert", t.at("db/parts.cvdb")});
    ASSERT_EQ(o.code, 0) << o.err;
    o = db(t, {"--db", t.at("db"), "decrypt", t.at("db/parts.cvdb"), t.at("out.bin")});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(read("out.bin") == payload);
}

// A write the system refuses (past the file size limit, as on a full disk) names the file and
// the system's reason: each said only "Error writing file NAME", the reason lost on the way. The
// part-type table's write exception has no cause: its line names the table alone.
TEST_F(dbCommand, FailedWritesSayWhy) {
    std::string payload(256 * 1024, ' ');
    std::mt19937 random(11);
    for (char& c : payload) c = static_cast<char>('a' + random() % 26);
    payload = "<parts>" + payload + "</parts>";
    t.file("big.xml", payload);
    olderLayout("db/old.cvdb", payload);
    ASSERT_EQ(db(t, {"--db", t.at("db"), "encrypt", t.at("big.xml"), t.at("big.cvdb")}).code, 0);
    // No complete backups: the limit is for the file written.
    for (const char* folder : {"db/dbBackup/v3", "cfg/dbBackup/v3"}) std::filesystem::create_directories(t.at(folder));
    const struct {
        std::vector<std::string> args;
        std::string written;
        std::string why;
    } rows[] = {
        {{"encrypt", t.at("big.xml"), t.at("new.cvdb")}, "new.cvdb", ": File too large"},
        {{"decrypt", t.at("big.cvdb"), t.at("out.xml")}, "out.xml", ": File too large"},
        {{"convert", t.at("db/old.cvdb")}, "db/old.cvdb", ": File too large"},
        {{"--config-db", t.at("cfg"), "parttype", "veneer_single", "on"}, "cfg/cvPartType.cvdb", ""},
    };
    for (const auto& r : rows) {
        std::vector<std::string> args = {CALVORA_EXE, "db", "--key-bases", t.at("bases.txt"), "--db", t.at("db")};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const std::string before = read(r.written);
        const programRun o = runUnderFileSizeLimit(2048, args);
        EXPECT_EQ(o.code, 2) << r.written;
        EXPECT_EQ(o.err, "calvora: Error writing file " + t.at(r.written) + r.why + "\n");
        EXPECT_TRUE(read(r.written) == before) << r.written << " changed";
    }
}

// A gray 1 x 1 PNG picture.
const std::string kPicture(
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x00"
    "\x00\x00\x00\x3A\x7E\x9B\x55\x00\x00\x00\x0A\x49\x44\x41\x54\x78\x9C\x63\x68\x00\x00\x00\x82\x00\x81"
    "\x77\xCD\x72\xB6\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
    67);

// The older layout has no header, so any file reads as one: a picture was rewritten as a protected
// file of its scrambled bytes (convert printed 3, with no backup) and decrypt wrote garbage. A
// file that is no compound document and gives no XML document is refused and left as it is;
// format printed -1 for it with exit 0, as for a file of the older layout.
TEST_F(dbCommand, AFileThatIsNoProtectedFileIsRefused) {
    const std::string said = ": not a protected file: no compound document, and no XML document in the older layout\n";
    for (const std::string& bytes : {kPicture, std::string("plain text, no XML\n"), std::string()}) {
        t.file("db/picture.png", bytes);
        const std::vector<std::vector<std::string>> runs = {
            {"--db", t.at("db"), "convert", t.at("db/picture.png")},
            {"--db", t.at("db"), "decrypt", t.at("db/picture.png"), t.at("out.xml")},
            {"--db", t.at("db"), "decrypt", t.at("db/picture.png"), t.at("out.xml"), "--export"},
            {"--db", t.at("db"), "format", t.at("db/picture.png")},
        };
        for (const auto& args : runs) {
            const programRun o = db(t, args);
            EXPECT_EQ(o.code, 2) << args[2] << " " << bytes.size() << "\n" << o.out;
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, "calvora: " + t.at("db/picture.png") + said);
            EXPECT_TRUE(read("db/picture.png") == bytes) << args[2] << ": the file was changed";
            struct stat st;
            for (const char* left : {"db/picture.backup", "db/dbBackup", "out.xml"})
                EXPECT_NE(::stat(t.at(left).c_str(), &st), 0) << args[2] << " left " << left;
        }
    }
    // A compound document is known by its header, whatever it holds.
    t.file("db/picture.png", kPicture);
    ASSERT_EQ(db(t, {"--db", t.at("db"), "encrypt", t.at("db/picture.png"), t.at("db/p.cvdb")}).code, 0);
    programRun o = db(t, {"--db", t.at("db"), "decrypt", t.at("db/p.cvdb"), t.at("out.png")});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(read("out.png") == kPicture);
}

// A name that is not there is backed up by nothing: no success, and no backup of its folder.
TEST_F(dbCommand, BackupOfAMissingFileFails) {
    olderLayout("db/parts.cvdb", "<parts/>");
    programRun o = db(t, {"--db", t.at("db"), "backup", t.at("db/prats.cvdb")});
    EXPECT_EQ(o.code, 2) << o.out;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "calvora: File " + t.at("db/prats.cvdb") + " not found!\n");
    struct stat st;
    EXPECT_NE(::stat(t.at("db/dbBackup").c_str(), &st), 0);

    o = db(t, {"--db", t.at("db"), "backup", t.at("db/parts.cvdb")});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, t.at("db/parts.backup") + "\n");
    EXPECT_TRUE(t.file("db/dbBackup/v3/parts.cvdb").exists());
}

TEST_F(dbCommand, NewerFormatIsANo) {
    qx::compoundDocWriter w(t.file("db/newer.cvdb"));
    const int32_t format[] = {5, 0, 4};
    ASSERT_TRUE(w.write(u"format", format, sizeof format));
    ASSERT_TRUE(w.close());
    programRun o = db(t, {"format", t.at("db/newer.cvdb")});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "4 newer\n");
    o = db(t, {"--db", t.at("db"), "check"});
    EXPECT_EQ(o.code, 1);
}

// A newer file beside an older one is found under any name, also one in Latin-1 bytes as an
// older share leaves it: listed in another spelling, it named no file and check said ok.
TEST_F(dbCommand, NewerFileUnderANameThatIsNoUtf8IsANo) {
    for (const std::string name : {"b.cvdb", "kunde_\xE4.cvdb"}) {
        const std::string folder = "db-" + std::to_string(name.size());
        ASSERT_EQ(::mkdir(t.at(folder).c_str(), 0755), 0);
        for (const int32_t number : {3, 4}) {
            qx::compoundDocWriter w(t.file(folder + "/made.cvdb"));
            const int32_t format[] = {5, 0, number};
            ASSERT_TRUE(w.write(u"format", format, sizeof format));
            ASSERT_TRUE(w.close());
            ASSERT_EQ(::rename(t.at(folder + "/made.cvdb").c_str(), t.at(folder + "/" + (number == 3 ? "a.cvdb" : name)).c_str()), 0);
        }
        const programRun o = db(t, {"--db", t.at(folder), "check"});
        EXPECT_EQ(o.code, 1) << name << ": " << o.out << o.err;
    }
}

TEST_F(dbCommand, PartTypeSwitchWritesTheFirstTable) {
    const std::string config = t.at("config");
    // Extended indexes (15 to 23) in a construction that is not on offer: the table is written
    // for the offered types alone, so such a switch could never be kept.
    for (const char* name : {"postandcore_bridge", "lowerpartial_bridge", "upperpartial_bridge", "thimble_single",
                             "redsuprastruct_single", "redsuprastruct_bridge"}) {
        const programRun refused = db(t, {"--config-db", config, "parttype", name, "on"});
        EXPECT_EQ(refused.code, 64) << name << "\n" << refused.err;
        EXPECT_NE(refused.err.find(std::string("not an extended part type: ") + name), std::string::npos) << refused.err;
        EXPECT_FALSE(t.file("config/cvPartType.cvdb").exists()) << name;
    }
    programRun o = db(t, {"--config-db", config, "parttype", "veneer_single", "on"});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(t.file("config/cvPartType.cvdb").exists());
    o = db(t, {"--config-db", config, "parttypes"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("17 veneer_single on\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("veneer_bridge"), std::string::npos) << o.out;
    o = db(t, {"--config-db", config, "parttypes", "--all"});
    EXPECT_NE(o.out.find("4113 veneer_bridge off\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("0 cap_single on\n"), std::string::npos) << o.out;
}

// "parttypes --config-db DIR" was refused as an unknown option: the option was taken only before
// the command, which the refusal "parttypes needs --config-db" did not say. And the full list,
// which reads no table, was refused without one.
TEST_F(dbCommand, PartTypesTakeTheLevelsOptionsAndListAllWithoutATable) {
    const std::string config = t.at("config");
    programRun o = db(t, {"parttype", "veneer_single", "on", "--config-db", config});
    ASSERT_EQ(o.code, 0) << o.err;
    o = db(t, {"parttypes", "--config-db", config});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("\n17 veneer_single on\n"), std::string::npos) << o.out;

    o = db(t, {"parttypes", "--all"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 32) << o.out;
    EXPECT_EQ(o.out.rfind("0 cap_single\n4096 cap_bridge\n", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("\n4117 thimble_bridge\n"), std::string::npos) << o.out;
    o = db(t, {"parttypes"});
    EXPECT_EQ(o.code, 64);
    EXPECT_NE(o.err.find("parttypes needs --config-db (the folder of the part-type table), or --all"),
              std::string::npos) << o.err;
}

// A folder the command only reads: a file there was "Directory FILE not found!" (check,
// parttypes) where parttype said "not a folder", and a mistyped --config-db was made, both folders,
// by a list that then showed every extended type off.
TEST_F(dbCommand, AFolderThatIsOnlyReadIsAnInput) {
    t.file("file", "x");
    const std::string file = t.at("file"), typo = t.at("cnofig/x");
    const struct {
        std::vector<std::string> args;
        int code;
        std::string said;
    } rows[] = {
        {{"--db", file, "check"}, 64, "calvora: --db: not a folder: " + file + ": Not a directory"},
        {{"--config-db", file, "parttypes"}, 64, "calvora: --config-db: not a folder: " + file + ": Not a directory"},
        {{"--config-db", typo, "parttypes"}, 2, "calvora: Directory " + typo + " not found!"},
        {{"parttypes", "--all", "--config-db", typo}, 2, "calvora: Directory " + typo + " not found!"},
    };
    for (const auto& r : rows) {
        const programRun o = db(t, r.args);
        EXPECT_EQ(o.code, r.code) << r.args[1] << "\n" << o.err;
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), r.said);
        EXPECT_EQ(o.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(t.at("cnofig")));
}

// backup, convert and parttype move the file to "<name>.backup" beside it (an earlier backup
// removed first) and rewrite it: a key file at either name, under that name or reached by
// another (a link, a second hard link, ".." through a link), was removed or written over, and
// the run went on as if nothing had happened.
TEST_F(dbCommand, TheFilesItRewritesAreNeverAKeyFile) {
    namespace fs = std::filesystem;
    const struct {
        const char* reached;  // how --key-file reaches the key
        std::function<std::string(const tempFolder& f, const std::string& key)> name;
    } ways[] = {
        {"its name", [](const tempFolder& f, const std::string& key) { return f.at(key); }},
        {"a link", [](const tempFolder& f, const std::string& key) {
             fs::create_symlink(f.at(key), f.at("k.txt"));
             return f.at("k.txt");
         }},
        {"a hard link", [](const tempFolder& f, const std::string& key) {
             fs::create_hard_link(f.at(key), f.at("k.txt"));
             return f.at("k.txt");
         }},
        {"'..' through a link", [](const tempFolder& f, const std::string& key) {
             fs::create_directories(f.at("elsewhere/deeper"));
             fs::create_directory_symlink(f.at("elsewhere/deeper"), f.at("via"));
             fs::create_symlink(f.at(key), f.at("elsewhere/k.txt"));
             return f.at("via/../k.txt");
         }},
    };
    const struct {
        std::vector<std::string> command;  // after --key-file NAME
        std::string key;                   // where the key lies (it is the database file itself, or a name beside it)
        std::string said;                  // the option and file of the refusal
    } rows[] = {
        {{"backup", "db/parts.cvdb"}, "db/parts.backup", "FILE: db/parts.backup"},
        {{"convert", "db/parts.cvdb"}, "db/parts.backup", "FILE: db/parts.backup"},
        {{"backup", "db/parts.cvdb"}, "db/parts.cvdb", "FILE: db/parts.cvdb"},
        {{"convert", "db/parts.cvdb"}, "db/parts.cvdb", "FILE: db/parts.cvdb"},
        {{"--config-db", "cfg", "parttype", "veneer_single", "on"}, "cfg/cvPartType.backup",
         "--config-db: cfg/cvPartType.backup"},
        {{"--config-db", "cfg", "parttype", "veneer_single", "off"}, "cfg/cvPartType.cvdb",
         "--config-db: cfg/cvPartType.cvdb"},
    };
    olderLayout("db/parts.cvdb", "<parts/>");
    for (const auto& way : ways)
        for (const auto& row : rows) {
            const std::string what = std::string(way.reached) + ": " + row.command[0] + " " + row.key;
            tempFolder run;
            run.file("bases.txt", kDatabaseBase + "\nalternative base\nexport base\n");
            fs::create_directories(run.at("db"));
            fs::create_directories(run.at("cfg"));
            fs::copy_file(t.at("db/parts.cvdb"), run.at("db/parts.cvdb"));
            if (row.key != "db/parts.cvdb") run.file(row.key, "key\n");
            const std::string before = fileBytes(run.at(row.key));
            std::vector<std::string> args = {"--key-file", way.name(run, row.key)};
            for (const std::string& word : row.command)
                args.push_back(word.find('/') != std::string::npos || word == "cfg" ? run.at(word) : word);
            const programRun o = db(run, args);
            EXPECT_EQ(o.code, 64) << what << "\n" << o.err;
            const std::string said = row.said.substr(0, row.said.find(": ") + 2) + run.at(row.said.substr(row.said.find(": ") + 2));
            EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "calvora: " + said + ": also an input of this run") << what;
            EXPECT_EQ(fileBytes(run.at(row.key)), before) << what;
            EXPECT_FALSE(fs::exists(run.at("db/dbBackup"))) << what;
            EXPECT_FALSE(fs::exists(run.at("cfg/dbBackup"))) << what;
        }
}

// The names the library once took beside a file it rewrites ("FILE.tmp" for the new file,
// "dbBackup/v3.partial" for the folder's copy) are a user's like any other: a key file at
// "parts.cvdb.tmp" ended up as the database ("3", exit 0, the key gone), and one at
// "cvPartType.cvdb.tmp" was taken away by the first part-type switch.
TEST_F(dbCommand, NamesBesideTheRewrittenFileAreLeftAlone) {
    olderLayout("db/parts.cvdb", "<parts/>");
    t.file("db/parts.cvdb.tmp", "key\n");
    t.file("db/dbBackup/v3.partial/notes.txt", "kept");
    programRun o = db(t, {"--key-file", t.at("db/parts.cvdb.tmp"), "convert", t.at("db/parts.cvdb")});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "3\n");
    EXPECT_EQ(read("db/parts.cvdb.tmp"), "key\n");
    EXPECT_EQ(read("db/dbBackup/v3.partial/notes.txt"), "kept");
    EXPECT_TRUE(std::filesystem::exists(t.at("db/dbBackup/v3/parts.cvdb")));
    o = db(t, {"--key-file", t.at("db/parts.cvdb.tmp"), "decrypt", t.at("db/parts.cvdb"), t.at("out.xml")});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(read("out.xml"), "<parts/>");

    ::mkdir(t.at("cfg").c_str(), 0755);
    t.file("cfg/cvPartType.cvdb.tmp", "key\n");
    for (const char* state : {"on", "off", "on"}) {
        o = db(t, {"--config-db", t.at("cfg"), "--key-file", t.at("cfg/cvPartType.cvdb.tmp"), "parttype",
                   "veneer_single", state});
        EXPECT_EQ(o.code, 0) << state << "\n" << o.err;
        EXPECT_EQ(read("cfg/cvPartType.cvdb.tmp"), "key\n") << state;
    }
    o = db(t, {"--config-db", t.at("cfg"), "--key-file", t.at("cfg/cvPartType.cvdb.tmp"), "parttypes"});
    EXPECT_NE(o.out.find(" veneer_single on\n"), std::string::npos) << o.out << o.err;
}

// A database file of an empty payload is not written: said as such, and OUT stays as it was.
TEST_F(dbCommand, EmptyInputWritesNoDatabaseFile) {
    t.file("empty.xml", "");
    t.file("old.cvdb", "old");
    for (const char* out : {"new.cvdb", "old.cvdb"}) {
        const programRun o = db(t, {"--db", t.at("db"), "encrypt", t.at("empty.xml"), t.at(out)});
        EXPECT_EQ(o.code, 2) << out;
        EXPECT_EQ(o.err, "calvora: " + t.at("empty.xml") + ": the input is empty, nothing written\n") << out;
    }
    EXPECT_FALSE(t.file("new.cvdb").exists());
    EXPECT_EQ(read("old.cvdb"), "old");
    // An export file of an empty payload is written.
    EXPECT_EQ(db(t, {"--db", t.at("db"), "encrypt", "--export", t.at("empty.xml"), t.at("e.cvdb")}).code, 0);
    EXPECT_TRUE(t.file("e.cvdb").exists());
}

TEST_F(dbCommand, Faults) {
    struct { std::vector<std::string> args; int code; } cases[] = {
        {{"check"}, 64},
        {{"parttype", "crown_single", "on"}, 64},
        {{"parttype", "veneer_single", "maybe"}, 64},
        {{"frobnicate"}, 64},
        {{"decrypt", "/nonexistent/x.cvdb", "/tmp/never"}, 2},
        {{"format", "/nonexistent/x.cvdb"}, 2},
        {{"--db", "/nonexistent/db", "check"}, 2},
        {{"parttypes"}, 64},  // no "configdbpath": a folder of no name
    };
    for (const auto& c : cases) {
        programRun o = db(t, c.args);
        EXPECT_EQ(o.code, c.code) << c.args[0] << "\n" << o.err;
    }
    // The line cited is the one at fault: the empty one, the first missing, the first extra.
    struct { const char* text; const char* said; } bases[] = {
        {"one\n\ntwo\n", ":2: a key base must not be empty\n"},
        {"one\ntwo\n", ":3: expected three key bases, one a line\n"},
        {"one\ntwo\nthree\nfour\nfive\n", ":4: expected three key bases, one a line\n"},
    };
    programRun o;
    for (const auto& b : bases) {
        t.file("bad-bases.txt", b.text);
        o = runProgram({CALVORA_EXE, "db", "--key-bases", t.at("bad-bases.txt"), "format", t.at("bases.txt")});
        EXPECT_EQ(o.code, 4) << b.text;
        EXPECT_EQ(o.err, t.at("bad-bases.txt") + b.said);
    }

    t.file("in.xml", "<a/>");
    t.file("zero-key.txt", std::string("\0secret\n", 8));
    o = db(t, {"--key-file", t.at("zero-key.txt"), "encrypt", t.at("in.xml"), t.at("z.cvdb")});
    EXPECT_EQ(o.code, 4);
    EXPECT_EQ(o.err, t.at("zero-key.txt") + ":1: the key holds a zero character\n");
    EXPECT_FALSE(t.file("z.cvdb").exists());
    for (const char* text : {"", "\n", "\r\nKey\n"}) {
        t.file("no-key.txt", text);
        o = db(t, {"--key-file", t.at("no-key.txt"), "encrypt", t.at("in.xml"), t.at("k.cvdb")});
        EXPECT_EQ(o.code, 4) << o.err;
        EXPECT_EQ(o.err, t.at("no-key.txt") + ":1: no installation key on the first line\n");
        EXPECT_FALSE(t.file("k.cvdb").exists());
    }
}

} // namespace
