// The part-type table file from arbitrary bytes: read or ignored, never a fault.
#include <cstddef>
#include <cstdint>
#include "fuzz_dbfile.h"
#include "qxDentalBase/partType.h"
#include "qxdPartTypeTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzdb::put(u"cvPartType.cvdb", data, size);
    qxdentalbase::detail::forgetPartTypeTable();
    for (uint16_t v = 15; v <= 23; ++v) qxdentalbase::partTypeSet::isExtendedValid({v, qx::string()});
    return 0;
}
