#include "qxGeo/file3df.h"
#include <cmath>
#include <cstring>
#include <iterator>
#include "fileIo.h"
#include "meshReaders.h"

namespace qxGeo {

struct file3dfWriter::impl {
    explicit impl(const qx::file& target) : out(target) {}
    detail::replacingFile out;
};

file3dfWriter::file3dfWriter(const qx::file& target, bool append, bool overwrite) : mTarget(target) {
    std::vector<unsigned char> old;
    const bool exists = target.exists();
    if (exists && !append && !overwrite) throw qx::writeFileException(target.fullName());
    if (exists && append) {
        try {
            old = target.readBytes();
        } catch (const qx::exception& e) {
            throw qx::writeFileException(target.fullName(), &e);
        }
        // Chunks only go after a 3DF file's own; anything else would be lost.
        if (old.size() < 4 || std::memcmp(old.data(), "3DF1", 4) != 0) throw qx::writeFileException(target.fullName());
    }
    mImpl = std::make_unique<impl>(target);
    if (old.empty()) mImpl->out.write("3DF1", 4);
    else mImpl->out.write(old.data(), old.size());
}

file3dfWriter::~file3dfWriter() = default;

void file3dfWriter::writeChunk(const mesh3d& mesh, const matrix3d& m) {
    if (!mImpl) throw qx::writeFileException(mTarget.fullName());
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
