// Protected database and export files: the payload XOR-scrambled, gzip-compressed and stored in a
// compound document with a "format" stream (key checksum and format number). Files of the older
// plain layout are read, never written. The scrambling hides the content from a casual look; it is
// obfuscation, not protection.
#pragma once
#include <functional>
#include <string>
#include "qx/binaryBuffer.h"
#include "qx/file.h"
#include "qx/replaceFile.h"
#include "qxDentalBase/qxDentalBaseApi.h"

namespace qxdentalbase {

// Writes payload to target (nothing for an empty payload). payload holds the scrambled,
// compressed bytes afterwards. The old target stays as it was when the write fails
// (qx::writeFileException, with the system's reason as its cause where it gave one).
QXDENTALBASE_API void encryptDatabaseFile(qx::binaryBuffer& payload, const qx::file& target);
// Throws qx::invalidFileFormatException for a damaged file or one protected with another key.
QXDENTALBASE_API void decryptDatabaseFile(const qx::file& source, qx::binaryBuffer& output);
// The same through the descriptor of a new file (see replaceDatabaseFile): written into it, and
// read back from it, never reopened by its name. The new file's name stands in the exceptions.
QXDENTALBASE_API void encryptDatabaseFile(qx::binaryBuffer& payload, qx::temporaryFile& fresh);
QXDENTALBASE_API void decryptDatabaseFile(const qx::temporaryFile& fresh, qx::binaryBuffer& output);

// As above with the export key; an empty payload still gives a file.
QXDENTALBASE_API void encryptExportFile(qx::binaryBuffer& payload, const qx::file& target);
QXDENTALBASE_API void encryptExportFile(qx::binaryBuffer& payload, qx::temporaryFile& fresh);
// cancel is asked during long reads and inflation; true ends the read with
// qx::readFileException and an empty output.
QXDENTALBASE_API void decryptExportFile(const qx::file& source, qx::binaryBuffer& output,
                                        const std::function<bool()>& cancel);

// The three key bases are settings; their defaults are built in and the same for every
// installation. A base is any run of bytes without a zero byte.
enum class keyBase { database, alternative, exportFile };
// False, nothing changed, for an empty base or one holding a zero byte.
QXDENTALBASE_API bool setKeyBase(keyBase which, const std::string& bytes);
QXDENTALBASE_API std::string keyBaseBytes(keyBase which);
// Puts the built-in defaults back.
QXDENTALBASE_API void resetKeyBases();

} // namespace qxdentalbase
