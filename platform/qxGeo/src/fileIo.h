// Replace-on-close and append-in-place writes for the mesh files.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "qx/file.h"
#include "qx/replaceFile.h"

namespace qxGeo::detail {

// A temporary file beside the target, renamed over it by commit(); dropped otherwise.
// appendInPlace: the existing target itself, written after its end, so a long file is not
// copied for every addition; without commit() it is cut back to its old size.
// Every failure is a qx::writeFileException naming the target.
class replacingFile {
public:
    explicit replacingFile(const qx::file& target, bool appendInPlace = false);
    ~replacingFile();
    replacingFile(const replacingFile&) = delete;
    replacingFile& operator=(const replacingFile&) = delete;

    void write(const void* data, size_t size);
    void commit();
    bool committed() const { return mFd < 0 && !mTemp; }

private:
    void flush();
    // error: the system's error number, 0 when the failure was not the system's.
    [[noreturn]] void fail(int error);
    // Closes and drops what was written: the temporary file, or the appended bytes.
    void drop() noexcept;
    qx::file mTarget;
    std::unique_ptr<qx::temporaryFile> mTemp;
    int mFd = -1;  // the file appended to, or mTemp's
    long long mOldSize = -1; // appending in place: the size to go back to
    std::vector<unsigned char> mBuf;
};

} // namespace qxGeo::detail
