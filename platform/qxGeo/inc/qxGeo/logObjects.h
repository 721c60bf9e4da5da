// Debug dumps of geometry: a mesh as binary STL, a polyline as a .bnd file (one "x y z" a
// line). Hand them to qxlog::log_debug; they write only beneath the dump folder.
#pragma once
#include "qx/logObject.h"
#include "qxGeo/mesh3d.h"
#include "qxGeo/polyline3d.h"

namespace qxGeo {

class QXGEO_API logMeshToStl : public qxlog::logObject {
public:
    logMeshToStl(const qx::string& name, const qx::const_sharedPtr<mesh3d>& mesh);
    static qx::sharedPtr<qxlog::logObject> create(const qx::string& name, const qx::const_sharedPtr<mesh3d>& mesh);
    static qx::sharedPtr<qxlog::logObject> create(const qx::string& name, const mesh3d& mesh);
    void write(qx::binaryBuffer& out) const override;

private:
    qx::const_sharedPtr<mesh3d> mMesh;
};

class QXGEO_API logPoly3dToBnd : public qxlog::logObject {
public:
    logPoly3dToBnd(const qx::string& name, const qx::const_sharedPtr<polyline3d>& poly);
    static qx::sharedPtr<qxlog::logObject> create(const qx::string& name, const qx::const_sharedPtr<polyline3d>& poly);
    static qx::sharedPtr<qxlog::logObject> create(const qx::string& name, const polyline3d& poly);
    void write(qx::binaryBuffer& out) const override;

private:
    qx::const_sharedPtr<polyline3d> mPoly;
};

} // namespace qxGeo
