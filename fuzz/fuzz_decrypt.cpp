// Protected database and export files of either layout from arbitrary bytes: a payload or a
// qx::exception, nothing else.
#include <cstddef>
#include <cstdint>
#include "fuzz_dbfile.h"
#include "qxDentalBase/fileProtection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qx::file f = fuzzdb::put(u"fuzz.cvdb", data, size);
    qx::binaryBuffer out;
    try {
        qxdentalbase::decryptDatabaseFile(f, out);
    } catch (const qx::exception&) {
    }
    int calls = 0;
    try {
        qxdentalbase::decryptExportFile(f, out, [&] { return ++calls > 64; });
    } catch (const qx::exception&) {
    }
    return 0;
}
