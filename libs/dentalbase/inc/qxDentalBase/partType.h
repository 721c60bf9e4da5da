// Part types: a type index (bits 0-11) and a construction (bits 12-15: 0 single, 1 bridge), with
// their string forms ("crown_single", "veneer_bridge:label"), the offered list and the extended
// types (indexes 15 to 23) that the part-type table switches on per value.
#pragma once
#include <cstdint>
#include <vector>
#include "qx/exception.h"
#include "qx/string.h"
#include "qxDentalBase/qxDentalBaseApi.h"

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

    static int32_t partTypeCopingID() { return 0; }
    static int32_t partTypeCopingFineID() { return 1; }
    static int32_t partTypeCrownID() { return 2; }
    static int32_t partTypeAbutmentID() { return 3; }
    static int32_t partTypeAbutmentCrownID() { return 4; }
    static int32_t partTypeOnlayID() { return 5; }
    static int32_t partTypeOnlayCrownID() { return 6; }
    static int32_t partTypeTelescopeID() { return 7; }
    static int32_t partTypeOverpressID() { return 8; }
    static int32_t partTypeTestID() { return 9; }
    static int32_t partTypeBitesplintID() { return 10; }
    static int32_t partTypeModelID() { return 11; }
    static int32_t partTypeModelStumpID() { return 12; }
    static int32_t partTypeLowerDentureID() { return 13; }
    static int32_t partTypeUpperDentureID() { return 14; }
    static int32_t partTypeLowerPartialID() { return 15; }
    static int32_t partTypeUpperPartialID() { return 16; }
    static int32_t partTypeVeneerID() { return 17; }
    static int32_t partTypePostAndCoreID() { return 22; }
    static int32_t partTypeReducedSuprastructureID() { return 23; }
    static int32_t partTypeCopingBridgeID() { return 4096; }
    static int32_t partTypeCrownBridgeID() { return 4098; }
    static int32_t partTypeAbutmentBridgeID() { return 4099; }
    static int32_t partTypeAbutmentCrownBridgeID() { return 4100; }
    static int32_t partTypeOnlayBridgeID() { return 4101; }
    static int32_t partTypeOnlayCrownBridgeID() { return 4102; }
    static int32_t partTypeVeneerBridgeID() { return 4113; }
    static int32_t partTypeThimbleBridgeID() { return 4117; }
};

} // namespace qxdentalbase
