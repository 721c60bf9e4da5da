// The order data of a part (practice, patient, material, shade, systems): a domain object whose
// fields are all texts. Which fields its class has is the installation's setting; with none
// configured parts have no order object.
#pragma once
#include <memory>
#include <vector>
#include "qxDentalpart/qxDentalpartApi.h"
#include "qxappBase/domainObject.h"

namespace qxdental {

class QXDENTALPART_API orderData : public domainObject {
public:
    // A new order object of the configured class; empty when order objects are switched off.
    static qx::refPtr<orderData> create();
    // The fields of the class for objects created from now on; enabled false switches order
    // objects off. Default: the fields the loaders write.
    static void configure(const std::vector<qx::string>& fieldNames, bool enabled = true);
    static std::vector<qx::string> defaultFieldNames();

private:
    explicit orderData(std::shared_ptr<const qx::metamodel::classInfo> info);
    std::shared_ptr<const qx::metamodel::classInfo> mInfo;  // keeps the class alive for this object
};

} // namespace qxdental
