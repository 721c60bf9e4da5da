// Small helpers of the OpenCL back end: texts of OpenCL values and table lookups that fail the way
// the callers' messages expect.
#pragma once
#include <map>
#include <stdexcept>
#include <string>
#include "qx/convert.h"
#include "qx/log.h"
#include "qx/string.h"

namespace qxCompute {

inline qx::string wide(const std::string& narrow) { return qx::string::fromMBCtoWC(narrow); }

template <class N>
qx::string num(N value) {
    qx::string s;
    qx::dtconvert(s, value);
    return s;
}

// map::at with the message the compute layer reports.
template <class M, class K>
auto& lookup(M& map, const K& key) {
    auto it = map.find(key);
    if (it == map.end()) throw std::out_of_range("invalid map<K, T> key");
    return it->second;
}

inline void trace(const char16_t* loggerName, const qx::string& text) {
    qxlog::log_trace(qxlog::logManager::getLogger(loggerName), u"%s", text.c_str());
}

// The embedded test program (depthRasterization.cl with its headers inlined).
extern const char* const depthRasterizationProgram;

} // namespace qxCompute
