/*
 * Turns payloads into protected database and export files and back. encrypt picks a key, scrambles
 * the payload with it, compresses the result and writes it as the "data" stream beside a "format"
 * stream that describes it. decryptDocument finds the key through the checksum in "format", then
 * inflates and unscrambles, the reverse order. A file that is no container goes through the older
 * layout in decryptOpen. The public functions choose the file kind and whether a path, an open
 * descriptor or a temporary file is used.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <functional>
#include <vector>
#include "qx/compoundDoc.h"
#include "qx/heldFolder.h"
#include "qx/replaceFile.h"
#include "qxDentalBase/databaseConfig.h"
#include "qxDentalBase/fileProtection.h"
#include "qxDentalBase/formatVersion.h"
#include "qxdFormatStream.h"
#include "qxdKeys.h"
#include "qxdProtectedFd.h"

namespace qxdentalbase {

namespace {

// Selects the candidate keys, and whether an empty payload is written at all.
enum class fileKind { database, exportFile };

bool neverCancel() { return false; }

// Low byte first whatever the host's byte order: 0x01020304 is written as 04 03 02 01, which
// readFormatRecord puts together again. The cast to unsigned keeps the shift well defined for
// negative values.
void putInt(qx::binaryBuffer& b, int32_t v) {
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
    b.write(bytes, 4);
}

// Used in both directions: a second pass with the same key restores the bytes.
void scramble(qx::binaryBuffer& b, const std::string& key) {
    b.xxor(reinterpret_cast<const unsigned char*>(key.data()), key.size());
}

// A file that carries the container's signature but did not pass its checks is damaged, not
// a file of the older layout.
bool startsLikeCompoundDoc(int fd) {
    unsigned char head[8] = {};
    static const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // pread leaves the file offset alone; a file shorter than 8 bytes does not match.
    return ::pread(fd, head, sizeof head, 0) == 8 && std::equal(head, head + 8, sig);
}

// Data without gzip compression passes unchanged. On failure the buffer is emptied before the
// throw, so the caller is not left with half-inflated bytes.
void inflateOrFail(qx::binaryBuffer& out, const qx::file& source, const qx::binaryBuffer::cancelCallback& cancel) {
    if (!out.isGZCompressed()) return;
    if (!out.gzUncompress(cancel)) {
        out.clear();
        throw qx::readFileException(source);
    }
}

// The two streams of a protected file, written by writer (whose target name is target).
template <class writerFor>
void encrypt(qx::binaryBuffer& payload, const qx::file& target, fileKind kind, writerFor into) {
    // An empty database payload leaves the target untouched and needs no configuration; an empty
    // export payload goes on and gets its container.
    if (kind == fileKind::database && payload.logicalLength() == 0) return;
    // Fetched for exports as well, so both kinds throw here before the configuration is
    // initialized.
    const databaseConfig* config = databaseConfig::instance();
    std::string key;
    if (kind == fileKind::exportFile) key = keyBaseBytes(keyBase::exportFile);
    else if (!config->databaseKey.empty()) key = keys::installationKeyBytes(config->databaseKey);
    else key = keyBaseBytes(keyBase::database);
    // Taken over the key before rotation, because the reader has to recognise the key before it
    // can rotate it.
    const uint32_t sum = keys::checksum(key);

    // Scrambled and compressed in place: the caller's buffer no longer holds the plain payload
    // afterwards.
    scramble(payload, keys::working(key, currentFormatNumber));
    payload.gzCompress();

    qx::binaryBuffer format;
    // With a format number of 1 or more this header is at least 3, which tells decryptDocument
    // that the key was rotated.
    putInt(format, currentFormatNumber + 2);
    putInt(format, static_cast<int32_t>(sum));
    putInt(format, currentFormatNumber);

    qx::compoundDocWriter writer(into);
    bool ok = writer.write(u"data", payload.data(), payload.logicalLength());
    // The call stands before "&& ok" so that it runs even after a failed write; close likewise
    // runs in either case.
    ok = writer.write(u"format", format.data(), format.logicalLength()) && ok;
    ok = writer.close() && ok;
    if (!ok) throw qx::writeFailure(target, writer.error());
}

void decryptDocument(qx::compoundDocReader& reader, const qx::file& source, qx::binaryBuffer& output,
                     fileKind kind, const qx::binaryBuffer::cancelCallback& cancel);

// The open regular file fd, named source.
void decryptOpen(int fd, const qx::file& source, qx::binaryBuffer& output, fileKind kind,
                 const qx::binaryBuffer::cancelCallback& cancel) {
    // fd stays the caller's to close, here and in decryptDatabaseFileFrom.
    qx::compoundDocReader reader(fd);
    if (!reader.isValid()) {
        if (startsLikeCompoundDoc(fd)) throw qx::invalidFileFormatException(source.fullName());
        // The older layout: the whole file, perhaps gzip-compressed, with the older scrambling.
        output.clear();
        // The container check may have moved the offset, so reading starts over at 0.
        if (::lseek(fd, 0, SEEK_SET) != 0 || !output.readFrom(fd, source, cancel)) {
            output.clear();
            throw qx::readFileException(source);
        }
        inflateOrFail(output, source, cancel);
        // This layout names no key: the base of the file's kind is used unrotated, and a
        // configured installation key plays no part.
        std::string base = keyBaseBytes(kind == fileKind::database ? keyBase::database : keyBase::exportFile);
        output.xxorDontUseAnyLonger(reinterpret_cast<const unsigned char*>(base.data()), base.size());
        return;
    }

    decryptDocument(reader, source, output, kind, cancel);
}

// Opened once, in its folder as held (see qx/heldFolder.h): the check, the container and the
// older layout all read that one file.
void decrypt(const qx::file& source, qx::binaryBuffer& output, fileKind kind,
             const qx::binaryBuffer::cancelCallback& cancel) {
    const int fd = qx::openInput(source);
    try {
        decryptOpen(fd, source, output, kind, cancel);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

// A protected file's document: the payload, unscrambled with the key the "format" stream names.
void decryptDocument(qx::compoundDocReader& reader, const qx::file& source, qx::binaryBuffer& output,
                     fileKind kind, const qx::binaryBuffer::cancelCallback& cancel) {
    reader.open();
    output.clear();
    const formatRecord format = readFormatRecord(reader);
    const bool haveData = reader.read(u"data", output);
    reader.close();
    if (!haveData) throw qx::invalidFileFormatException(source.fullName());
    // Integers absent from "format" read as 0 and are refused here, as is 1. Header 2 means the
    // key is used as it stands, 3 and above that it was rotated.
    if (static_cast<uint32_t>(format.header) < 2) throw qx::invalidFileFormatException(source.fullName());

    std::vector<std::string> candidates;
    if (kind == fileKind::database) {
        const databaseConfig* config = databaseConfig::instance();
        // With an installation key set, only that key is tried, so a file written under a built-in
        // base is refused. Without one, the alternative base is accepted too, though encrypt does
        // not write with it.
        if (!config->databaseKey.empty()) {
            candidates.push_back(keys::installationKeyBytes(config->databaseKey));
        } else {
            candidates.push_back(keyBaseBytes(keyBase::database));
            candidates.push_back(keyBaseBytes(keyBase::alternative));
        }
    } else {
        candidates.push_back(keyBaseBytes(keyBase::exportFile));
    }
    // Points into candidates, which must not change from here on.
    const std::string* key = nullptr;
    for (const auto& c : candidates)
        if (keys::checksum(c) == static_cast<uint32_t>(format.checksum)) { key = &c; break; }
    if (!key) throw qx::invalidFileFormatException(source.fullName());
    // Called only for its exception, so that reading an export container needs the configuration
    // just as writing one does.
    if (kind == fileKind::exportFile) databaseConfig::instance();

    std::string working = *key;
    if (static_cast<uint32_t>(format.header) >= 3) {
        // Compared as unsigned, so a negative number counts as too new as well.
        if (static_cast<uint32_t>(format.formatNumber) > static_cast<uint32_t>(currentFormatNumber))
            throw qx::invalidFileFormatException(source.fullName());
        // Rotated by the number stored in the file, not the current one, so files of earlier
        // formats stay readable. With number 2, a key "abcdef" would become "cdefab".
        working = keys::working(*key, static_cast<uint32_t>(format.formatNumber));
    }
    // Compression was applied last when writing, so it has to come off first.
    inflateOrFail(output, source, cancel);
    scramble(output, working);
}

} // namespace

void encryptDatabaseFile(qx::binaryBuffer& payload, const qx::file& target) {
    encrypt(payload, target, fileKind::database, target);
}

// std::ref makes the writer work on the caller's temporary file itself; moving it onto its target
// is left to the caller.
void encryptDatabaseFile(qx::binaryBuffer& payload, qx::temporaryFile& fresh) {
    encrypt(payload, fresh.asFile(), fileKind::database, std::ref(fresh));
}

// Reads back a file just written; only the container is accepted, with no fallback to the older
// layout.
void decryptDatabaseFile(const qx::temporaryFile& fresh, qx::binaryBuffer& output) {
    qx::compoundDocReader reader(fresh.fd());
    if (!reader.isValid()) throw qx::invalidFileFormatException(fresh.asFile().fullName());
    decryptDocument(reader, fresh.asFile(), output, fileKind::database, neverCancel);
}

void decryptDatabaseFileFrom(int fd, const qx::file& source, qx::binaryBuffer& output) {
    decryptOpen(fd, source, output, fileKind::database, neverCancel);
}

void decryptDatabaseFile(const qx::file& source, qx::binaryBuffer& output) {
    decrypt(source, output, fileKind::database, neverCancel);
}

void encryptExportFile(qx::binaryBuffer& payload, const qx::file& target) {
    encrypt(payload, target, fileKind::exportFile, target);
}

void encryptExportFile(qx::binaryBuffer& payload, qx::temporaryFile& fresh) {
    encrypt(payload, fresh.asFile(), fileKind::exportFile, std::ref(fresh));
}

// cancel is handed to the inflating step and to the older layout's file read; the database
// functions pass neverCancel instead.
void decryptExportFile(const qx::file& source, qx::binaryBuffer& output, const std::function<bool()>& cancel) {
    decrypt(source, output, fileKind::exportFile, cancel);
}

} // namespace qxdentalbase
