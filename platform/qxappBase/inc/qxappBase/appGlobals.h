// The application's global values by name (texts the host sets from its settings).
#pragma once
#include <map>
#include <mutex>
#include "qx/string.h"
#include "qxappBase/qxappBaseApi.h"

namespace qxdental {

class QXAPPBASE_API appGlobals {
public:
    static appGlobals& instance();
    // False, out untouched, when the value is not set.
    bool value(const qx::string& name, qx::string& out) const;
    // The value, empty when it is not set.
    qx::string value(const qx::string& name) const;
    void setValue(const qx::string& name, const qx::string& text);
    void clear();

private:
    appGlobals() = default;
    mutable std::mutex mLock;
    std::map<qx::string, qx::string> mValues;
};

} // namespace qxdental
