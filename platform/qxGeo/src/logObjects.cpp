/*
 * Holds a mesh or a polyline and formats it only when write() is called. The create() overloads
 * that take a plain reference copy the geometry first and hand the copy to the shared-pointer
 * overload, so later changes to the caller's object do not show in the log. Both kinds accept a
 * null pointer.
 */
#include "qxGeo/logObjects.h"
#include "stlWriter.h"

namespace qxGeo {

logMeshToStl::logMeshToStl(const qx::string& name, const qx::const_sharedPtr<mesh3d>& mesh)
    : logObject(name), mMesh(mesh) {}

qx::sharedPtr<qxlog::logObject> logMeshToStl::create(const qx::string& name, const qx::const_sharedPtr<mesh3d>& mesh) {
    return qx::makeShared<logMeshToStl>(name, mesh);
}

qx::sharedPtr<qxlog::logObject> logMeshToStl::create(const qx::string& name, const mesh3d& mesh) {
    return create(name, qx::const_sharedPtr<mesh3d>(qx::makeShared<mesh3d>(mesh)));
}

void logMeshToStl::write(qx::binaryBuffer& out) const {
    // A null mesh is written as an empty one, while a null polyline writes nothing.
    if (mMesh) detail::writeStl(*mMesh, out);
    else detail::writeStl(mesh3d(), out);
}

logPoly3dToBnd::logPoly3dToBnd(const qx::string& name, const qx::const_sharedPtr<polyline3d>& poly)
    : logObject(name), mPoly(poly) {}

qx::sharedPtr<qxlog::logObject> logPoly3dToBnd::create(const qx::string& name,
                                                       const qx::const_sharedPtr<polyline3d>& poly) {
    return qx::makeShared<logPoly3dToBnd>(name, poly);
}

qx::sharedPtr<qxlog::logObject> logPoly3dToBnd::create(const qx::string& name, const polyline3d& poly) {
    return create(name, qx::const_sharedPtr<polyline3d>(qx::makeShared<polyline3d>(poly)));
}

void logPoly3dToBnd::write(qx::binaryBuffer& out) const {
    if (!mPoly) return;
    for (const point3d& p : *mPoly) {
        // Each point takes one line, its coordinates parted by single spaces.
        const qx::string text = qx::toString(p.x()) + u" " + qx::toString(p.y()) + u" " + qx::toString(p.z()) + u"\n";
        const std::string line = text.toUtf8();
        out.write(line.data(), line.size());
    }
}

} // namespace qxGeo
