// One scratch folder per fuzzing process, with the configuration pointing at it.
#pragma once
#include <string>
#include "qx/binaryBuffer.h"
#include "qxDentalBase/databaseConfig.h"
#include "qxappBase/appGlobals.h"
#include "scratchFolder.h"

namespace fuzzdb {

inline const qx::string& scratch() {
    // Runs once, on the first call; later calls return the same folder. All four database
    // directories and configdbpath point to it.
    static const qx::string folder = [] {
        const qx::string f = qx::string::fromUtf8(fuzzscratch::folder());
        qx::directory d(f);
        qxdentalbase::databaseConfig::initialize(d, d, d, d, qx::string(), false);
        qxdental::appGlobals::instance().setValue(u"configdbpath", f);
        return f;
    }();
    return folder;
}

// Going through scratch() sets up the configuration before the first file is written; a repeated
// name gives the same path.
inline qx::file put(const char16_t* name, const uint8_t* data, size_t size) {
    qx::file f(scratch(), name);
    qx::binaryBuffer b;
    b.write(data, size);
    b.writeToFile(f);
    return f;
}

} // namespace fuzzdb
