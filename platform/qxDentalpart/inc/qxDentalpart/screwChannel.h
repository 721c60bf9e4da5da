// A screw channel of a part: the channel through which an implant screw is reached. Its main
// axis is the axis of the cavity-side part of the channel, pointing to the occlusal side.
// Fields: "hint_name" std::vector<qx::string> (implant library hints), "hint_position"
// std::pair<qxGeo::matrix3d, bool> (the implant's position and whether it is known).
#pragma once
#include <utility>
#include <vector>
#include "qxGeo/matrix3d.h"
#include "qxDentalpart/qxDentalpartApi.h"
#include "qxappBase/domainObject.h"

namespace qxdental {

class QXDENTALPART_API screwChannel : public domainObject {
public:
    static qx::refPtr<screwChannel> create();
    static const qx::metamodel::classInfo& classInformation();

    const qxGeo::vector3d& mainAxis() const { return mMainAxis; }
    void setMainAxis(const qxGeo::vector3d& a) { mMainAxis = a; }

private:
    screwChannel();
    qxGeo::vector3d mMainAxis = qxGeo::vector3d::kZAxis;
};

} // namespace qxdental
