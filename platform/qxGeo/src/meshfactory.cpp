/*
 * Turns mesh bytes from memory or a file into meshes, and writes a mesh out as STL. The
 * single-mesh reads end in readSource, which resets the read info and has readFrom pick a format
 * reader from the head of the data. Format errors raised on the way carry no file name, so
 * namingTheFile rethrows them as read exceptions that do.
 */
#include "qxGeo/meshfactory.h"
#include <cmath>
#include <cstring>
#include "byteSource.h"
#include "fileIo.h"
#include "meshReaders.h"
#include "stlWriter.h"
#include "qxGeo/geoException.h"

namespace qxGeo {

namespace detail {
void formatError(const qx::string& reason, long long line) { throw meshFormatError(reason, line); }
} // namespace detail

namespace meshfactory {

namespace {

mesh3d readFrom(const detail::byteSource& src, double tolerance, meshReadInfo& info) {
    if (src.size() == 0) detail::formatError(u"the file is empty");
    const detail::fileHead h = detail::headOf(src);
    if (detail::is3dfFile(src, h)) return detail::read3df(src, tolerance, info);
    // Tested before the ASCII form, so a binary STL whose free header happens to begin like a text
    // one is still read as binary.
    if (detail::isBinaryStl(h)) return detail::readStlBinary(src, tolerance, info);
    if (detail::startsLikeAsciiStl(src, h)) return detail::readStlAscii(src, tolerance, info);
    if (detail::isTextHead(h)) detail::formatError(u"the file is not an STL or 3DF mesh");
    return detail::readStlBinary(src, tolerance, info); // says why the counts do not fit
}

// Only meshFormatError is translated; any other exception passes through unchanged.
template <class F>
auto namingTheFile(const qx::string& name, F&& read) {
    try {
        return read();
    } catch (const meshFormatError& e) {
        throw qx::readFileException(name, &e);
    }
}

} // namespace

const char16_t* formatName(meshFileFormat f) {
    switch (f) {
    case meshFileFormat::stlBinary: return u"binary STL";
    case meshFileFormat::stlAscii: return u"ASCII STL";
    case meshFileFormat::file3df: return u"3DF";
    }
    return u"?";
}

namespace {
mesh3d readSource(const detail::byteSource& src, const qx::string& name, double tolerance, meshReadInfo* info) {
    meshReadInfo local;
    meshReadInfo& i = info ? *info : local;
    // Cleared before reading, so an info object used for an earlier file keeps none of its values,
    // even when this read throws.
    i = meshReadInfo();
    i.chunks = 1;
    return namingTheFile(name, [&] { return readFrom(src, tolerance, i); });
}
} // namespace

mesh3d readMeshFromMemory(const void* data, size_t size, const qx::string& name, double tolerance, meshReadInfo* info) {
    return readSource(detail::memorySource(data, size), name, tolerance, info);
}

mesh3d readMeshFromFile(const qx::file& file, double tolerance, meshReadInfo* info) {
    return readSource(detail::fileSource(file), file.fullName(), tolerance, info);
}

// The pointer is assigned only after the read succeeds, so a throw leaves the caller's mesh as it
// was. The last two arguments are ignored.
void readMeshFromFile(const qx::file& file, double tolerance, qx::sharedPtr<mesh3d>& mesh, bool, unsigned) {
    mesh = qx::makeShared<mesh3d>(readMeshFromFile(file, tolerance));
}

mesh3dSet readMeshSetFromFile(const qx::file& file, double tolerance) {
    const detail::fileSource src(file);
    mesh3dSet set;
    // An empty file has no head to test: it counts as not 3DF and goes on to readSource, which
    // reports it as empty.
    const bool is3df = namingTheFile(file.fullName(), [&] { return src.size() > 0 && detail::is3dfFile(src, detail::headOf(src)); });
    if (is3df) {
        std::vector<mesh3d> meshes = namingTheFile(file.fullName(), [&] { return detail::read3dfChunks(src, tolerance); });
        for (mesh3d& m : meshes) set.addMesh(qx::makeShared<mesh3d>(std::move(m)));
        return set;
    }
    set.addMesh(qx::makeShared<mesh3d>(readSource(src, file.fullName(), tolerance, nullptr)));
    return set;
}

void writeMeshToStl(const mesh3d& mesh, const qx::file& target) {
    // STL stores its triangle count in 32 bits; a larger mesh is refused before the output is set
    // up.
    if (mesh.nrOfPatches() > UINT32_MAX) throw qx::writeFileException(target.fullName());
    detail::replacingFile out(target);
    // A corner beyond the float range: the target is left as it was.
    if (!detail::writeStl(mesh, out)) throw qx::writeFileException(target.fullName());
    out.commit();
}

} // namespace meshfactory
} // namespace qxGeo
