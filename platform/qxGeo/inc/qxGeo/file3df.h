// The 3DF mesh file: little-endian, the magic "3DF1", then mesh chunks, each
//   u32 point count, u32 triangle count, float64 x y z per point, u32 three indices per triangle.
// It is read by meshfactory::readMeshFromFile.
#pragma once
#include <memory>
#include "qx/file.h"
#include "qxGeo/matrix3d.h"
#include "qxGeo/mesh3dSet.h"

namespace qxGeo {

// A new file is written beside the target and renamed over it by close(); appended chunks go
// into the existing file, which is cut back to its old size unless close() succeeds. Either
// way a failed or abandoned write leaves the old file as it was. Throws qx::writeFileException.
class QXGEO_API file3dfWriter {
public:
    // append: the chunks go after those of an existing 3DF target (a missing target starts a
    // new file). overwrite: an existing target may be replaced when not appending.
    file3dfWriter(const qx::file& target, bool append, bool overwrite = true);
    ~file3dfWriter();
    file3dfWriter(const file3dfWriter&) = delete;
    file3dfWriter& operator=(const file3dfWriter&) = delete;

    // One chunk: the mesh's points mapped by m.
    void writeChunk(const mesh3d& mesh, const matrix3d& m);
    // Finishes the file and puts it in place; a second close does nothing. After a failed
    // chunk nothing is put in place and close throws.
    void close();
    const qx::file& target() const { return mTarget; }

private:
    void writeChunkBody(const mesh3d& mesh, const matrix3d& m);
    struct impl;
    qx::file mTarget;
    std::unique_ptr<impl> mImpl;
    bool mFailed = false;
};

QXGEO_API void writeMeshTo3df(const mesh3d& mesh, file3dfWriter& writer, const matrix3d& m);
// One chunk per mesh of the set.
QXGEO_API void writeMeshTo3df(const mesh3dSet& meshes, file3dfWriter& writer, const matrix3d& m);

} // namespace qxGeo
