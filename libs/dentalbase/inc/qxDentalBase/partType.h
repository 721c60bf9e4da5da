// Part types: a part-type code (type index and construction) with a label, their string forms
// ("crown_single", "veneer_bridge:label"), the offered list and the extended types (indexes 15 to
// 23) that the part-type table switches on per value.
#pragma once
#include <cstdint>
#include <vector>
#include "qx/exception.h"
#include "qx/string.h"
#include "qxDentalBase/qxDentalBaseApi.h"
#include "qxPartTypeCode/partTypeCode.h"

namespace qxdentalbase {

struct partType {
    uint16_t value = 0;
    qx::string label;
};

class QXDENTALBASE_API partTypeSet {
public:
    partTypeSet() = delete;

    // The 32 offered type strings, index by index, single before bridge. Needs the configuration.
    static const std::vector<qx::string> allPartTypeStrings();
    // All offered types, or (all false) the ordinary ones and the extended ones the table marks valid.
    static void allPartTypes(std::vector<partType>& out, bool all);
    static partType partTypeFromString(qx::string text);
    static qx::string partTypeString(partType type);
    // Key "Dental_" + the string form without label, English default the string form.
    static qx::locString partTypeLocString(partType type);
    // The offered type of that value; value 0 when none is.
    static partType partTypeFromValue(int32_t value);
    static bool isValidPartTypeValue(int32_t value);
    static bool isExtendedType(const partType& type);
    static void initSuppressedTypes(const std::vector<qx::string>& names);
    static const std::vector<qx::string>& suppressedTypes();

    // The part-type table ("cvPartType.cvdb" in the folder "configdbpath" names).
    static bool isExtendedValid(const partType& type);
    static bool useExtendedParttypes(const partType& type);
    static void setExtendedValid(const partType& type, bool valid);

    static int32_t partTypeCopingID() { return qxdental::partTypes::cap.value(); }
    static int32_t partTypeCopingFineID() { return qxdental::partTypes::capFine.value(); }
    static int32_t partTypeCrownID() { return qxdental::partTypes::crown.value(); }
    static int32_t partTypeAbutmentID() { return qxdental::partTypes::abutment.value(); }
    static int32_t partTypeAbutmentCrownID() { return qxdental::partTypes::abutmentCrown.value(); }
    static int32_t partTypeOnlayID() { return qxdental::partTypes::onlay.value(); }
    static int32_t partTypeOnlayCrownID() { return qxdental::partTypes::onlayCrown.value(); }
    static int32_t partTypeTelescopeID() { return qxdental::partTypes::telescope.value(); }
    static int32_t partTypeOverpressID() { return qxdental::partTypes::overpress.value(); }
    static int32_t partTypeTestID() { return qxdental::partTypes::test.value(); }
    static int32_t partTypeBitesplintID() { return qxdental::partTypes::biteSplint.value(); }
    static int32_t partTypeModelID() { return qxdental::partTypes::model.value(); }
    static int32_t partTypeModelStumpID() { return qxdental::partTypes::modelStump.value(); }
    static int32_t partTypeLowerDentureID() { return qxdental::partTypes::lowerDenture.value(); }
    static int32_t partTypeUpperDentureID() { return qxdental::partTypes::upperDenture.value(); }
    static int32_t partTypeLowerPartialID() { return qxdental::partTypes::lowerPartial.value(); }
    static int32_t partTypeUpperPartialID() { return qxdental::partTypes::upperPartial.value(); }
    static int32_t partTypeVeneerID() { return qxdental::partTypes::veneer.value(); }
    static int32_t partTypePostAndCoreID() { return qxdental::partTypes::postAndCore.value(); }
    static int32_t partTypeReducedSuprastructureID() { return qxdental::partTypes::reducedSuprastructure.value(); }
    static int32_t partTypeCopingBridgeID() { return qxdental::partTypes::cap.asBridge().value(); }
    static int32_t partTypeCrownBridgeID() { return qxdental::partTypes::crown.asBridge().value(); }
    static int32_t partTypeAbutmentBridgeID() { return qxdental::partTypes::abutment.asBridge().value(); }
    static int32_t partTypeAbutmentCrownBridgeID() { return qxdental::partTypes::abutmentCrown.asBridge().value(); }
    static int32_t partTypeOnlayBridgeID() { return qxdental::partTypes::onlay.asBridge().value(); }
    static int32_t partTypeOnlayCrownBridgeID() { return qxdental::partTypes::onlayCrown.asBridge().value(); }
    static int32_t partTypeVeneerBridgeID() { return qxdental::partTypes::veneer.asBridge().value(); }
    static int32_t partTypeThimbleBridgeID() { return qxdental::partTypes::thimble.asBridge().value(); }
};

} // namespace qxdentalbase
