// Replace-on-close writes for the mesh files.
#pragma once
#include <string>
#include <vector>
#include "qx/file.h"

namespace qxGeo::detail {

// A temporary file beside the target, renamed over it by commit(); dropped otherwise.
// Every failure is a qx::writeFileException naming the target.
class replacingFile {
public:
    explicit replacingFile(const qx::file& target);
    ~replacingFile();
    replacingFile(const replacingFile&) = delete;
    replacingFile& operator=(const replacingFile&) = delete;

    void write(const void* data, size_t size);
    void commit();
    bool committed() const { return mFd < 0 && mTemp.empty(); }

private:
    void flush();
    [[noreturn]] void fail();
    qx::file mTarget;
    std::string mTemp;
    int mFd = -1;
    std::vector<unsigned char> mBuf;
};

} // namespace qxGeo::detail
