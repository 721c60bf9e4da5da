// Compound documents (the OLE2 "structured storage" container): named streams at the root.
// The writer produces version 3 files with 512-byte sectors; the reader takes versions 3 and 4.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "qx/binaryBuffer.h"
#include "qx/file.h"

namespace qx {

class temporaryFile;

// Writes streams as they come and the file's tables on close. The file is first written beside
// the target (under a fresh name, created exclusively) and then renamed over it, so a failed
// write leaves the old file as it was. Streams of 4096 bytes and more go to the temporary file
// at once, straight from the caller's bytes; smaller ones are kept for the mini stream.
class QXUTILS_API compoundDocWriter {
public:
    explicit compoundDocWriter(const qx::file& target);
    // Writes into into, through its descriptor (a new file, empty); close() leaves it to the
    // caller, who gives it its name.
    explicit compoundDocWriter(temporaryFile& into);
    ~compoundDocWriter();
    compoundDocWriter(const compoundDocWriter&) = delete;
    compoundDocWriter& operator=(const compoundDocWriter&) = delete;

    // False for an empty name, a name longer than 31 characters or holding "/", "\", ":", "!" or a zero,
    // a name given twice (compared without letter case), or after close. A failure to write
    // the bytes shows in close().
    bool write(const qx::string& name, const void* data, size_t length);
    // Writes the file; false when anything failed (the target is then untouched).
    bool close();
    // The system's error number of the first call that failed (a full disk, a missing folder),
    // for the caller's report; 0 when nothing failed or the failure was no call's.
    int error() const { return mError; }

private:
    struct entry {
        qx::string name;
        uint32_t size = 0;
        uint32_t start = 0;   // the first sector, or mini sector below 4096 bytes
    };
    struct layout; // where the tables go, in file order after the big streams
    void fail(int error);
    bool openTemp();
    bool putBytes(uint64_t offset, const void* data, size_t length);
    static bool planLayout(uint32_t bigSectors, uint64_t miniSectors, uint32_t streams, layout& l);
    bool writeTables();
    void putTables(const layout& l, unsigned char* fat, unsigned char* miniFat) const;
    void putDirectory(const layout& l, unsigned char* dir) const;
    static void putHeader(const layout& l, unsigned char* header, unsigned char* difat);
    void dropTemp();

    qx::file mTarget;
    std::unique_ptr<temporaryFile> mTemp;
    temporaryFile* mInto = nullptr;  // the caller's
    int mFd = -1;  // mTemp's
    bool mFailed = false;
    int mError = 0;
    bool mClosed = false;
    std::vector<entry> mStreams;
    uint32_t mBigSectors = 0;               // sectors taken by the streams written so far
    std::vector<unsigned char> mMiniStream; // the small streams, each padded to 64 bytes
};

// Opens a file and checks its structure (header, allocation tables, directory: bounds, cycles,
// sizes) before isValid answers true; stream bytes are read from the open file when asked for.
// Only streams at the root are offered.
class QXUTILS_API compoundDocReader {
public:
    explicit compoundDocReader(const qx::file& source);
    // Reads the open regular file fd (a descriptor of its own is taken: the caller keeps fd).
    explicit compoundDocReader(int fd);
    // Reads the file from memory instead (the fuzz targets' way in).
    compoundDocReader(const void* bytes, size_t length);
    ~compoundDocReader();
    compoundDocReader(const compoundDocReader&) = delete;
    compoundDocReader& operator=(const compoundDocReader&) = delete;

    bool isValid() const { return mValid; }
    // True when the document is valid; nothing more to do since the checks read everything.
    bool open();
    // Replaces out's content with the stream's bytes; false (out empty) when there is no
    // stream of that name (compared without letter case), the document is not valid or the
    // file can no longer be read.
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
    struct parsed;      // what one step of the parse hands to the next
    class chainWalker;  // claims sectors so that chains cannot cross or loop
    void parse(uint64_t length);
    bool readHeader(uint64_t length, parsed& p);
    bool readFat(parsed& p);
    bool readDirectory(parsed& p, chainWalker& regular);
    bool readMini(parsed& p, chainWalker& regular);
    bool readStreams(const parsed& p, chainWalker& regular, chainWalker& mini);
    bool readTable(const std::vector<uint32_t>& ids, std::vector<uint32_t>& table) const;
    bool readAt(uint64_t offset, void* dst, size_t n) const;
    // The sectors' bytes in chain order, at most limit of them, one read per contiguous run.
    bool readSectors(const std::vector<uint32_t>& chain, uint64_t limit, unsigned char* dst) const;

    int mFd = -1;                       // the file, or -1 when reading from mBytes
    std::vector<unsigned char> mBytes;
    std::vector<stream> mStreams;
    std::vector<uint32_t> mFat, mMiniFat;
    std::vector<unsigned char> mMiniStream;
    uint32_t mSectorSize = 512;
    bool mValid = false;
};

} // namespace qx
