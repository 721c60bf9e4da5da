#include "qxGeo/file3df.h"
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <string>
#include <iterator>
#include "fileIo.h"
#include "qx/heldFolder.h"
#include "meshReaders.h"

namespace qxGeo {

struct file3dfWriter::impl {
    impl(const qx::file& target, bool appendInPlace) : out(target, appendInPlace) {}
    detail::replacingFile out;
};

namespace {

// The first bytes of a file, fewer when it is shorter.
std::string headOf(const qx::file& f, size_t n) {
    // In the folder as it is held, as the rest of the write.
    const int fd = qx::openToRead(f.utf8(), O_RDONLY);
    std::string head(n, '\0');
    ssize_t got = 0;
    while (fd >= 0 && head.size() > static_cast<size_t>(got)) {
        const ssize_t k = ::read(fd, head.data() + got, head.size() - static_cast<size_t>(got));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            if (k < 0) got = -1;
            break;
        }
        got += k;
    }
    if (fd >= 0) ::close(fd);
    if (fd < 0 || got < 0) throw qx::readFileException(f.fullName());
    head.resize(static_cast<size_t>(got));
    return head;
}

} // namespace

file3dfWriter::file3dfWriter(const qx::file& target, bool append, bool overwrite) : mTarget(target) {
    const bool exists = target.exists();
    if (exists && !append && !overwrite) throw qx::writeFileException(target.fullName());
    if (exists && append) {
        std::string head;
        try {
            head = headOf(target, 4);
        } catch (const qx::exception& e) {
            throw qx::writeFileException(target.fullName(), &e);
        }
        // Chunks only go after a 3DF file's own; anything else would be lost.
        if (head != "3DF1") throw qx::writeFileException(target.fullName());
        // The chunks go after the old ones in the file itself; an unfinished write is cut off.
        mImpl = std::make_unique<impl>(target, true);
        return;
    }
    mImpl = std::make_unique<impl>(target, false);
    mImpl->out.write("3DF1", 4);
}

file3dfWriter::~file3dfWriter() = default;

void file3dfWriter::writeChunk(const mesh3d& mesh, const matrix3d& m) {
    if (!mImpl) throw qx::writeFileException(mTarget.fullName());
    try {
        writeChunkBody(mesh, m);
    } catch (...) {
        // A chunk cut short would spoil the file: drop all of it.
        mImpl.reset();
        mFailed = true;
        throw;
    }
}

void file3dfWriter::writeChunkBody(const mesh3d& mesh, const matrix3d& m) {
    if (mesh.nrOfPoints() > UINT32_MAX || mesh.nrOfPatches() > UINT32_MAX) throw qx::writeFileException(mTarget.fullName());
    const uint32_t counts[2] = {static_cast<uint32_t>(mesh.nrOfPoints()), static_cast<uint32_t>(mesh.nrOfPatches())};
    mImpl->out.write(counts, sizeof counts);
    // Points go out in blocks; a non-finite one would make a file that no reader takes.
    const bool ident = m == matrix3d::kIdent;
    double block[3 * 1024];
    size_t used = 0;
    for (const point3d& p : mesh.points()) {
        const point3d q = ident ? p : m * p;
        if (!std::isfinite(q.x()) || !std::isfinite(q.y()) || !std::isfinite(q.z()))
            throw qx::writeFileException(mTarget.fullName());
        block[used++] = q.x();
        block[used++] = q.y();
        block[used++] = q.z();
        if (used == std::size(block)) {
            mImpl->out.write(block, sizeof block);
            used = 0;
        }
    }
    if (used) mImpl->out.write(block, used * sizeof(double));
    static_assert(sizeof(indexedTrianglePatch3d) == 12);
    if (!mesh.patches().empty()) mImpl->out.write(mesh.patches().data(), 12 * mesh.nrOfPatches());
}

void file3dfWriter::close() {
    if (mFailed) throw qx::writeFileException(mTarget.fullName());
    if (!mImpl) return;
    // Whatever happens, the writer is finished; a failed commit has dropped the temporary file.
    std::unique_ptr<impl> done = std::move(mImpl);
    done->out.commit();
}

void writeMeshTo3df(const mesh3d& mesh, file3dfWriter& writer, const matrix3d& m) { writer.writeChunk(mesh, m); }

void writeMeshTo3df(const mesh3dSet& meshes, file3dfWriter& writer, const matrix3d& m) {
    for (const auto& mesh : meshes) writer.writeChunk(*mesh, m);
}

} // namespace qxGeo
