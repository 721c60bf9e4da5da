/*
 * Makes names usable as a single path component and unique among those already taken.
 */
#include "ncOutput/safeNames.h"

namespace ncout {

// An empty name stays empty, but one that loses all its characters becomes "_". "../a:b" first
// turns into ".._a_b" and then into "__a_b".
qx::string safeFileName(const qx::string& name) {
    if (name.empty()) return name;
    qx::string out = name;
    for (char16_t& c : out)
        if (c == u'/' || c == u'\\' || c == u':') c = u'_';
    while (out.find(u"..") != qx::string::npos) out.replace(u"..", u"_");
    size_t lead = 0;
    while (lead < out.size() && (out[lead] == u'.' || out[lead] == u' ')) ++lead;
    out.erase(0, lead);
    return out.empty() ? qx::string(u"_") : out;
}

void cleanJobName(qx::configSet& header) {
    qx::string name;
    if (header.getValue(u"*MOD_NAME", name)) header.setValue(u"*MOD_NAME", safeFileName(name));
}

// Tries the suffix itself, then appends "_2", "_3" and so on until taken() refuses none.
qx::string freeSuffix(const qx::string& base, const qx::string& suffix,
                      const std::function<bool(const qx::string&)>& taken) {
    qx::string out = suffix;
    for (unsigned long long n = 2; taken(base + out); ++n) {
        out = suffix;
        out += u"_";
        out += qx::toString(n);
    }
    return out;
}

} // namespace ncout
