// Interned names: equal names share one stored text, so comparing and hashing are cheap.
#pragma once
#include "qx/qxUtilsApi.h"
#include <functional>
#include "qx/string.h"

namespace qx {

// Holds the pointer that intern returns for a text, so equality and hash use the address and read
// no characters. This relies on intern giving equal texts the same pointer and keeping them in
// place, as no destructor here frees them. Hash values can differ between runs, so they must not
// be stored.
class QXUTILS_API scString {
public:
    scString();
    scString(const qx::string& s) : mText(intern(s)) {}
    scString(const char16_t* s) : mText(intern(qx::string(s))) {}
    static scString createFrom(const qx::string& s) { return scString(s); }

    const qx::string& string() const { return *mText; }
    const char16_t* c_str() const { return mText->c_str(); }
    bool empty() const { return mText->empty(); }

    friend bool operator==(const scString& a, const scString& b) { return a.mText == b.mText; }
    friend bool operator!=(const scString& a, const scString& b) { return a.mText != b.mText; }
    size_t hash() const { return std::hash<const void*>()(mText); }
private:
    static const qx::string* intern(const qx::string& s);
    const qx::string* mText;
};

} // namespace qx

template <>
struct std::hash<qx::scString> {
    size_t operator()(const qx::scString& s) const noexcept { return s.hash(); }
};
