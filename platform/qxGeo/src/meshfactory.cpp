#include "qxGeo/meshfactory.h"
#include <cmath>
#include <cstring>
#include "fileIo.h"
#include "meshReaders.h"
#include "qxGeo/geoException.h"

namespace qxGeo {

namespace detail {
void formatError(const qx::string& reason, long long line) { throw meshFormatError(reason, line); }
} // namespace detail

namespace meshfactory {

namespace {

mesh3d readBytes(detail::bytes b, double tolerance, meshReadInfo& info) {
    if (b.size == 0) detail::formatError(u"the file is empty");
    if (detail::is3df(b)) return detail::read3df(b, tolerance, info);
    if (detail::isBinaryStl(b)) return detail::readStlBinary(b, tolerance, info);
    if (detail::startsLikeAsciiStl(b)) return detail::readStlAscii(b, tolerance, info);
    return detail::readStlBinary(b, tolerance, info); // says why the counts do not fit
}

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

mesh3d readMeshFromMemory(const void* data, size_t size, const qx::string& name, double tolerance, meshReadInfo* info) {
    meshReadInfo local;
    meshReadInfo& i = info ? *info : local;
    i = meshReadInfo();
    i.chunks = 1;
    return namingTheFile(name, [&] { return readBytes({static_cast<const unsigned char*>(data), size}, tolerance, i); });
}

mesh3d readMeshFromFile(const qx::file& file, double tolerance, meshReadInfo* info) {
    const std::vector<unsigned char> bytes = file.readBytes();
    return readMeshFromMemory(bytes.data(), bytes.size(), file.fullName(), tolerance, info);
}

mesh3dSet readMeshSetFromFile(const qx::file& file, double tolerance) {
    const std::vector<unsigned char> bytes = file.readBytes();
    const detail::bytes b{bytes.data(), bytes.size()};
    mesh3dSet set;
    if (b.size >= 4 && detail::is3df(b)) {
        std::vector<mesh3d> meshes = namingTheFile(file.fullName(), [&] { return detail::read3dfChunks(b, tolerance); });
        for (mesh3d& m : meshes) set.addMesh(qx::makeShared<mesh3d>(std::move(m)));
        return set;
    }
    set.addMesh(qx::makeShared<mesh3d>(readMeshFromMemory(b.data, b.size, file.fullName(), tolerance)));
    return set;
}

void writeMeshToStl(const mesh3d& mesh, const qx::file& target) {
    if (mesh.nrOfPatches() > UINT32_MAX) throw qx::writeFileException(target.fullName());
    detail::replacingFile out(target);
    unsigned char header[84] = {};
    static const char tag[] = "binary STL, calvora";
    std::memcpy(header, tag, sizeof tag - 1);
    const uint32_t n = static_cast<uint32_t>(mesh.nrOfPatches());
    std::memcpy(header + 80, &n, 4);
    out.write(header, sizeof header);
    for (const auto& t : mesh.patches()) {
        const point3d& a = mesh.pointAtTableOffset(t[0]);
        const point3d& b = mesh.pointAtTableOffset(t[1]);
        const point3d& c = mesh.pointAtTableOffset(t[2]);
        vector3d nrm = (b - a).cross(c - a);
        if (!nrm.normIt()) nrm = vector3d::kNull;
        const float rec[12] = {float(nrm.x()), float(nrm.y()), float(nrm.z()), float(a.x()), float(a.y()), float(a.z()),
                               float(b.x()),   float(b.y()),   float(b.z()),   float(c.x()), float(c.y()), float(c.z())};
        unsigned char buf[50] = {};
        std::memcpy(buf, rec, 48);
        out.write(buf, sizeof buf);
    }
    out.commit();
}

} // namespace meshfactory
} // namespace qxGeo
