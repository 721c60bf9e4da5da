/*
 * Checks the encrypted database and export files by writing them into the fixture's folder and
 * reading them back. Round trips cover what the writer produces today, while hand-made, older and
 * truncated files cover layouts that only the reader has to judge. Encrypting writes over the
 * buffer it is given, so the tests build a new buffer for each payload they write. The
 * installation key and the key bases are settings that outlive a call: a file is readable only
 * while they match those it was written with, and tests switch them between writing and reading.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <random>
#include "dbFixture.h"
#include "fileSizeLimit.h"
#include "qxdFormatStream.h"

namespace {

using namespace qxdentalbase;
using namespace dbtest;

// The generator's sequence is fixed by its seed, so a failure repeats with the same bytes. The
// cast keeps the low eight bits of each number, so zero bytes and bytes that are not text occur as
// well.
std::string randomText(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, ' ');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

using protectedFixture = dbFolder;

TEST_F(protectedFixture, DatabaseAndExportFilesRoundTrip) {
    // The last payload is noise that hardly compresses, which keeps the stored data large; the
    // second is a single byte.
    for (const std::string& payload : {std::string("<a/>"), randomText(1, 1), randomText(100000, 2)}) {
        qx::binaryBuffer b = bufferOf(payload), out;
        encryptDatabaseFile(b, t.file("p.cvdb"));
        EXPECT_NE(textOf(b), payload) << "the buffer holds the stored bytes";
        decryptDatabaseFile(t.file("p.cvdb"), out);
        EXPECT_EQ(textOf(out), payload);
        // A second buffer is needed because the first one now holds the encrypted bytes.
        qx::binaryBuffer e = bufferOf(payload);
        encryptExportFile(e, t.file("p.exp"));
        // The output still holds the database payload here, so the reader has to replace its
        // contents and not append to them.
        decryptExportFile(t.file("p.exp"), out, [] { return false; });
        EXPECT_EQ(textOf(out), payload);
    }
}

TEST_F(protectedFixture, EmptyPayloads) {
    qx::binaryBuffer keep = bufferOf("keep"), empty, out;
    encryptDatabaseFile(keep, t.file("p.cvdb"));
    const auto before = t.file("p.cvdb").readBytes();
    // Writing an empty database payload is a silent no-op: an existing file keeps its bytes, and a
    // missing one is not created.
    encryptDatabaseFile(empty, t.file("p.cvdb"));
    EXPECT_EQ(t.file("p.cvdb").readBytes(), before);
    encryptDatabaseFile(empty, t.file("new.cvdb"));
    EXPECT_FALSE(t.file("new.cvdb").exists());

    // Export files differ here: an empty payload still produces a file, whose data stream is
    // compressed and decrypts to nothing.
    encryptExportFile(empty, t.file("e.exp"));
    ASSERT_TRUE(t.file("e.exp").exists());
    qx::compoundDocReader r(t.file("e.exp"));
    qx::binaryBuffer data;
    ASSERT_TRUE(r.read(u"data", data));
    EXPECT_TRUE(data.isGZCompressed());
    decryptExportFile(t.file("e.exp"), out, [] { return false; });
    EXPECT_TRUE(out.empty());
}

TEST_F(protectedFixture, FormatStreamHoldsHeaderChecksumAndNumber) {
    qx::binaryBuffer b = bufferOf("payload");
    encryptDatabaseFile(b, t.file("p.cvdb"));
    qx::compoundDocReader r(t.file("p.cvdb"));
    qx::binaryBuffer format;
    ASSERT_TRUE(r.read(u"format", format));
    // Three values of four bytes each: header, checksum and format number.
    ASSERT_EQ(format.size(), 12u);
    formatRecord f = readFormatRecord(r);
    EXPECT_EQ(f.header, 5);
    // The checksum is taken over the key base as it stands, before any rotation by the format
    // number.
    EXPECT_EQ(static_cast<uint32_t>(f.checksum), referenceChecksum(databaseBase()));
    EXPECT_EQ(f.formatNumber, 3);
    EXPECT_EQ(r.streamNames(), (std::vector<qx::string>{u"data", u"format"}));
}

TEST_F(protectedFixture, InstallationKeyBytesAndChecksum) {
    // The expected bytes follow Windows-1252: the euro sign becomes 0x80, and a Cyrillic letter,
    // which has no place there, becomes a question mark. A zero character ends the key, so
    // whatever follows it is dropped.
    struct { const char16_t* key; std::string bytes; } cases[] = {
        {u"abc", "abc"},
        {u"Schl\u00fcssel\u20ac", "Schl\xfcssel\x80"},
        {u"\u0416x", "?x"},
        {u"ab\u0000cd", "ab"},
    };
    for (const auto& c : cases) {
        // The length function stops at the first zero and gives 2 for the last case. Adding 3
        // restores the full five characters, so that the zero really reaches the conversion.
        qx::string key(c.key, std::char_traits<char16_t>::length(c.key) + (c.bytes == "ab" ? 3 : 0));
        EXPECT_EQ(keys::installationKeyBytes(key), c.bytes);
        EXPECT_EQ(keys::checksum(c.bytes), referenceChecksum(c.bytes));
    }
    // The working key is the base rotated left by the given count, taken modulo its length: 7 on
    // three characters is a rotation by 1 and gives "bca".
    EXPECT_EQ(keys::working("abcdef", 3), "defabc");
    EXPECT_EQ(keys::working("abc", 7), "bca");
    EXPECT_EQ(keys::working("abc", 0), "abc");
}

TEST_F(protectedFixture, InstallationKeyDecidesWhoReads) {
    // A database file reads only when both keys agree, and an empty key counts as a key of its
    // own: empty against set fails in both directions.
    struct { const char16_t* writeKey; const char16_t* readKey; bool reads; } cases[] = {
        {u"K-\u00e4", u"K-\u00e4", true},
        {u"K-\u00e4", u"L", false},
        {u"K-\u00e4", u"", false},
        {u"", u"K-\u00e4", false},
        {u"", u"", true},
    };
    for (const auto& c : cases) {
        initialize(t, c.writeKey);
        qx::binaryBuffer b = bufferOf("secret"), out;
        encryptDatabaseFile(b, t.file("k.cvdb"));
        qx::binaryBuffer e = bufferOf("export");
        encryptExportFile(e, t.file("k.exp"));
        // Both files are on disk by now, so changing the key affects only how they are read.
        initialize(t, c.readKey);
        if (c.reads) {
            decryptDatabaseFile(t.file("k.cvdb"), out);
            EXPECT_EQ(textOf(out), "secret");
        } else {
            // A wrong key is reported as an invalid format; it must not yield a garbled payload.
            EXPECT_THROW(decryptDatabaseFile(t.file("k.cvdb"), out), qx::invalidFileFormatException);
        }
        decryptExportFile(t.file("k.exp"), out, [] { return false; });
        EXPECT_EQ(textOf(out), "export") << "export files never use the installation key";
    }
}

TEST_F(protectedFixture, HandMadeLayouts) {
    const std::string db = databaseBase(), alt = keyBaseBytes(keyBase::alternative), ex = exportBase();
    // The format stream stores signed values, so the unsigned checksum is cast with its bits
    // unchanged.
    const int32_t dbSum = static_cast<int32_t>(referenceChecksum(db));
    const int32_t altSum = static_cast<int32_t>(referenceChecksum(alt));
    const int32_t exSum = static_cast<int32_t>(referenceChecksum(ex));
    // Each file is given as payload, key base, rotation, compression and the values of the format
    // stream; a final false leaves out the data stream. In the cases with format number 4 the
    // rotation is also 4, so the file is consistent in itself and it is the number that gets
    // refused. With header 2 a trailing 7 changes nothing, because the base is used unrotated.
    struct { const char* what; handMade file; bool exportFile; bool reads; } cases[] = {
        {"header 2: no rotation", {"p", db, 0, true, {2, dbSum}}, false, true},
        {"header 2 ignores a format number", {"p", db, 0, true, {2, dbSum, 7}}, false, true},
        {"format number 0", {"p", db, 0, true, {5, dbSum, 0}}, false, true},
        {"format number 4", {"p", db, 4, true, {5, dbSum, 4}}, false, false},
        {"negative format number", {"p", db, 3, true, {5, dbSum, -1}}, false, false},
        {"header 1", {"p", db, 0, true, {1, dbSum}}, false, false},
        {"no format stream", {"p", db, 3, true, {}}, false, false},
        {"format stream cut short", {"p", db, 0, true, {5}}, false, false},
        {"no data stream", {"p", db, 3, true, {5, dbSum, 3}, false}, false, false},
        {"data not compressed", {"plain", db, 3, false, {5, dbSum, 3}}, false, true},
        {"alternative base", {"p", alt, 3, true, {5, altSum, 3}}, false, true},
        {"alternative base for export", {"p", alt, 3, true, {5, altSum, 3}}, true, false},
        {"export base for a database file", {"p", ex, 3, true, {5, exSum, 3}}, false, false},
        {"export file", {"p", ex, 3, true, {5, exSum, 3}}, true, true},
        {"export format number 4", {"p", ex, 4, true, {5, exSum, 4}}, true, false},
    };
    for (const auto& c : cases) {
        writeHandMade(t.file("h.cvdb"), c.file);
        qx::binaryBuffer out;
        // Wrapping the call lets the same read run under either expectation below.
        auto run = [&] {
            if (c.exportFile) decryptExportFile(t.file("h.cvdb"), out, [] { return false; });
            else decryptDatabaseFile(t.file("h.cvdb"), out);
        };
        if (c.reads) {
            EXPECT_NO_THROW(run()) << c.what;
            EXPECT_EQ(textOf(out), c.file.payload) << c.what;
        } else {
            EXPECT_THROW(run(), qx::invalidFileFormatException) << c.what;
        }
    }
}

TEST_F(protectedFixture, InvalidFormatNamesTheFile) {
    // The empty list of format values means that no format stream is written, which makes the file
    // invalid.
    writeHandMade(t.file("h.cvdb"), {"p", databaseBase(), 3, true, {}});
    qx::binaryBuffer out;
    try {
        decryptDatabaseFile(t.file("h.cvdb"), out);
        // Reached only if nothing was thrown; without it the test would pass silently.
        FAIL();
    } catch (const qx::invalidFileFormatException& e) {
        EXPECT_EQ(e.message().id(), u"Msg_EInvalidFileFormat");
        EXPECT_EQ(e.text(), u"Invalid file format in File " + t.file("h.cvdb").fullName() + u"!");
    }
}

TEST_F(protectedFixture, OlderLayoutIsRead) {
    // The older layout occurs with and without compression, and the reader gets no hint from the
    // caller which one it faces.
    for (bool compress : {false, true}) {
        writeOlderLayout(t.file("o.cvdb"), "<older/>", databaseBase(), compress);
        qx::binaryBuffer out;
        decryptDatabaseFile(t.file("o.cvdb"), out);
        EXPECT_EQ(textOf(out), "<older/>");
        writeOlderLayout(t.file("o.exp"), "<export/>", exportBase(), compress);
        decryptExportFile(t.file("o.exp"), out, [] { return false; });
        EXPECT_EQ(textOf(out), "<export/>");
    }
}

TEST_F(protectedFixture, DamagedCompoundFileIsInvalidNotOlderLayout) {
    // Random bytes hardly shrink, so the file stays well above 600 bytes and the three cuts below
    // are different lengths within it.
    qx::binaryBuffer b = bufferOf(randomText(20000, 3));
    encryptDatabaseFile(b, t.file("p.cvdb"));
    auto bytes = t.file("p.cvdb").readBytes();
    for (size_t cut : {bytes.size() - 512, bytes.size() / 2, size_t(600)}) {
        qx::binaryBuffer part;
        part.write(bytes.data(), cut);
        part.writeToFile(t.file("cut.cvdb"));
        qx::binaryBuffer out;
        // A truncated file must not fall through to the older layout, which would hand back its
        // raw bytes as a payload.
        EXPECT_THROW(decryptDatabaseFile(t.file("cut.cvdb"), out), qx::invalidFileFormatException) << cut;
        EXPECT_THROW(decryptExportFile(t.file("cut.cvdb"), out, [] { return false; }), qx::invalidFileFormatException);
    }
}

// The write fails at the system's size limit. The file "p.cvdb.tmp" beside the target is no name
// of the writer's: it was removed to make room for the writer's own file.
TEST_F(protectedFixture, FailedWriteThrowsAndKeepsTheOldFile) {
    qx::binaryBuffer old = bufferOf("old"), fresh = bufferOf("new"), out;
    encryptDatabaseFile(old, t.file("p.cvdb"));
    t.write("p.cvdb.tmp", "kept");
    {
        // The limit holds for this block only; the same write succeeds again further down.
        fileSizeLimit full(100);
        EXPECT_THROW(encryptDatabaseFile(fresh, t.file("p.cvdb")), qx::writeFileException);
        qx::binaryBuffer e = bufferOf("x");
        // The export writer aims at the same target, so the old database file has to survive both
        // failures.
        EXPECT_THROW(encryptExportFile(e, t.file("p.cvdb")), qx::writeFileException);
    }
    decryptDatabaseFile(t.file("p.cvdb"), out);
    EXPECT_EQ(textOf(out), "old");
    EXPECT_EQ(t.read("p.cvdb.tmp"), "kept");
    qx::binaryBuffer retried = bufferOf("new");
    encryptDatabaseFile(retried, t.file("p.cvdb"));
    decryptDatabaseFile(t.file("p.cvdb"), out);
    EXPECT_EQ(textOf(out), "new");
    EXPECT_EQ(t.read("p.cvdb.tmp"), "kept");
    // A folder at the target path makes the write fail without any size limit.
    ASSERT_EQ(::mkdir(t.at("folder.cvdb").c_str(), 0755), 0);
    qx::binaryBuffer again = bufferOf("new");
    EXPECT_THROW(encryptDatabaseFile(again, t.file("folder.cvdb")), qx::writeFileException);
}

TEST_F(protectedFixture, CancelledReadGivesNoPayload) {
    qx::binaryBuffer e = bufferOf(randomText(300000, 4));
    encryptExportFile(e, t.file("c.exp"));
    // The older layout is cancelled in both its compressed and its plain form, next to the current
    // one.
    writeOlderLayout(t.file("o.exp"), randomText(300000, 5), exportBase(), true);
    writeOlderLayout(t.file("p.exp"), randomText(300000, 6), exportBase(), false);
    for (const char* name : {"c.exp", "o.exp", "p.exp"}) {
        // Starting with old contents shows that a cancelled read empties the output and does not
        // merely leave it alone.
        qx::binaryBuffer out = bufferOf("stale");
        EXPECT_THROW(decryptExportFile(t.file(name), out, [] { return true; }), qx::readFileException) << name;
        EXPECT_TRUE(out.empty()) << name;
    }
}

TEST_F(protectedFixture, KeyBasesAreSettings) {
    EXPECT_EQ(databaseBase().size(), 40u);
    EXPECT_FALSE(setKeyBase(keyBase::database, ""));
    // The explicit length carries the zero byte into the string; built from the literal alone it
    // would be just "a". A refused base leaves the previous one in force.
    EXPECT_FALSE(setKeyBase(keyBase::database, std::string("a\0b", 3)));
    EXPECT_EQ(databaseBase().size(), 40u);
    qx::binaryBuffer b = bufferOf("mine"), out;
    ASSERT_TRUE(setKeyBase(keyBase::database, "my own base"));
    encryptDatabaseFile(b, t.file("m.cvdb"));
    decryptDatabaseFile(t.file("m.cvdb"), out);
    EXPECT_EQ(textOf(out), "mine");
    // With the default base back, the file written under the other base no longer matches and is
    // rejected.
    resetKeyBases();
    EXPECT_THROW(decryptDatabaseFile(t.file("m.cvdb"), out), qx::invalidFileFormatException);
}

TEST_F(protectedFixture, MissingFileIsNotFound) {
    qx::binaryBuffer out;
    EXPECT_THROW(decryptDatabaseFile(t.file("none.cvdb"), out), qx::fileNotFoundException);
    // A named pipe is no file to read; waiting for a writer hung the caller.
    ASSERT_EQ(::mkfifo(t.at("pipe.cvdb").c_str(), 0600), 0);
    EXPECT_THROW(decryptDatabaseFile(t.file("pipe.cvdb"), out), qx::fileNotFoundException);
    EXPECT_THROW(decryptExportFile(t.file("pipe.cvdb"), out, [] { return false; }), qx::fileNotFoundException);
    // Asking for the format number reports an unreadable path as -1 where the decrypting calls
    // throw.
    EXPECT_EQ(readFormatNumber(t.file("pipe.cvdb")), -1);
}

} // namespace
