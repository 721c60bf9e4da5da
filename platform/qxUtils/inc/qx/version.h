// A product version of four numeric components, compared component by component.
#pragma once
#include <array>
#include <compare>
#include <cstdint>
#include "qx/qxUtilsApi.h"
#include "qx/string.h"

namespace qx {

class QXUTILS_API version {
public:
    version() = default;
    version(uint32_t major, uint32_t minor, uint32_t release = 0, uint32_t build = 0)
        : mParts{major, minor, release, build} {}

    uint32_t major() const { return mParts[0]; }
    uint32_t minor() const { return mParts[1]; }
    uint32_t release() const { return mParts[2]; }
    uint32_t build() const { return mParts[3]; }
    // Component i (0 to 3); 0 past the last.
    uint32_t component(size_t i) const { return i < mParts.size() ? mParts[i] : 0; }

    // "8.3.1.0"
    qx::string toString() const;

    friend bool operator==(const version&, const version&) = default;
    friend auto operator<=>(const version&, const version&) = default;

private:
    std::array<uint32_t, 4> mParts{};
};

} // namespace qx
