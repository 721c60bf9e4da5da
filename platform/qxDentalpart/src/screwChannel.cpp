#include "qxDentalpart/screwChannel.h"

namespace qxdental {

const qx::metamodel::classInfo& screwChannel::classInformation() {
    static const qx::metamodel::classInfo info(u"screwChannel", {
        {u"hint_name", typeid(std::vector<qx::string>)},
        {u"hint_position", typeid(std::pair<qxGeo::matrix3d, bool>)},
    });
    return info;
}

screwChannel::screwChannel() : domainObject(&classInformation()) {}

qx::refPtr<screwChannel> screwChannel::create() { return qx::refPtr<screwChannel>(new screwChannel()); }

} // namespace qxdental
