/*
 * Keeps one process-wide name-to-text map, created on first use, and takes its mutex around each
 * lookup and change.
 */
#include "qxappBase/appGlobals.h"

namespace qxdental {

appGlobals& appGlobals::instance() {
    static appGlobals globals;
    return globals;
}

bool appGlobals::value(const qx::string& name, qx::string& out) const {
    std::lock_guard<std::mutex> g(mLock);
    const auto it = mValues.find(name);
    if (it == mValues.end()) return false;
    out = it->second;
    return true;
}

// Takes no lock itself: the overload it calls does, and locking a std::mutex twice on one thread
// is undefined.
qx::string appGlobals::value(const qx::string& name) const {
    qx::string out;
    value(name, out);
    return out;
}

void appGlobals::setValue(const qx::string& name, const qx::string& text) {
    std::lock_guard<std::mutex> g(mLock);
    mValues[name] = text;
}

void appGlobals::clear() {
    std::lock_guard<std::mutex> g(mLock);
    mValues.clear();
}

} // namespace qxdental
