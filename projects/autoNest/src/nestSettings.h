// The parameters of one nesting request and the values read beside them.
#pragma once
#include "parameterRecord.h"
#include "qx/string.h"
#include "qxDental/fixtureTypeProperties.h"

namespace qxdental {

struct nestSettings {
    parameterRecord record;
    int32_t overlapFlag = 1;   // "pro_overl" as configured; the record itself holds 1
    double partOffset = 0.2;   // twice "partsecurityoffset"
    int32_t errCos = 1;        // anchor codes of the two reference points
    int32_t errMag = 1;
    bool rotAut = true;        // the kernel may choose the start angle
};

// Every key with its default, then the local mode and the overlap rule.
void readNestSettings(const qx::const_refPtr<fixtureTypeProperties>& properties, nestSettings& out);

// Typed reads of one property: the default when the object is empty, the key is missing or
// the value does not convert.
int32_t readInt(const qx::const_refPtr<fixtureTypeProperties>& p, const char16_t* key, int32_t def);
double readDouble(const qx::const_refPtr<fixtureTypeProperties>& p, const char16_t* key, double def);
qx::string readText(const qx::const_refPtr<fixtureTypeProperties>& p, const char16_t* key, const qx::string& def);

// A named application setting as a double; def when absent or not convertible.
double appSetting(const char16_t* name, double def);

// The parameter dump "par.ini" at a UTF-8 path; nothing when the file cannot be opened.
void dumpParameters(const nestParameters& p, const std::string& path);

} // namespace qxdental
