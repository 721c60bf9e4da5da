// Compound documents (the OLE2 "structured storage" container): named streams at the root.
// The writer produces version 3 files with 512-byte sectors; the reader takes versions 3 and 4.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>
#include "qx/binaryBuffer.h"
#include "qx/file.h"

namespace qx {

// Collects streams and writes the file on close. The file is first written beside the target
// (its name plus ".tmp") and then renamed over it, so a failed write leaves the old file as it was.
class QXUTILS_API compoundDocWriter {
public:
    explicit compoundDocWriter(const qx::file& target);
    ~compoundDocWriter();
    compoundDocWriter(const compoundDocWriter&) = delete;
    compoundDocWriter& operator=(const compoundDocWriter&) = delete;

    // False for an empty name, a name longer than 31 characters or holding "/", "\", ":" or "!",
    // a name given twice (compared without letter case), or after close.
    bool write(const qx::string& name, const void* data, size_t length);
    // Writes the file; false when anything failed (the target is then untouched).
    bool close();

private:
    qx::file mTarget;
    std::vector<std::pair<qx::string, std::vector<unsigned char>>> mStreams;
    bool mClosed = false;
};

// Reads a whole file and checks its structure (header, allocation tables, directory: bounds,
// cycles, sizes) before isValid answers true. Only streams at the root are offered.
class QXUTILS_API compoundDocReader {
public:
    explicit compoundDocReader(const qx::file& source);
    // Reads the file from memory instead (the fuzz targets' way in).
    compoundDocReader(const void* bytes, size_t length);

    bool isValid() const { return mValid; }
    // True when the document is valid; nothing more to do since the checks read everything.
    bool open();
    // Replaces out's content with the stream's bytes; false (out empty) when there is no
    // stream of that name (compared without letter case) or the document is not valid.
    bool read(const qx::string& name, binaryBuffer& out) const;
    // The root's stream names, in directory order.
    std::vector<qx::string> streamNames() const;
    void close();

private:
    struct stream {
        qx::string name;
        uint64_t size = 0;
        uint32_t start = 0;
        std::vector<uint32_t> chain;   // sectors, or mini sectors for a stream below 4096 bytes
    };
    void parse(const unsigned char* bytes, size_t length);

    std::vector<unsigned char> mFile;
    std::vector<stream> mStreams;
    std::vector<uint32_t> mFat, mMiniFat;
    std::vector<unsigned char> mMiniStream;
    uint32_t mSectorSize = 512;
    bool mValid = false;
};

} // namespace qx
