// 128-bit identifiers, random (version 4) when created here.
#pragma once
#include <array>
#include <compare>
#include <cstdint>
#include "qx/qxUtilsApi.h"
#include "qx/string.h"

namespace qx {

class QXUTILS_API guid {
public:
    // The null identifier (all zero).
    guid() = default;
    static guid create();

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
    qx::string toString() const;
    // Takes that form, with or without braces, any letter case; false (out untouched) otherwise.
    static bool fromString(const qx::string& text, guid& out);

    bool isNull() const { return mBytes == std::array<uint8_t, 16>{}; }
    const std::array<uint8_t, 16>& bytes() const { return mBytes; }

    friend bool operator==(const guid&, const guid&) = default;
    friend auto operator<=>(const guid&, const guid&) = default;

private:
    std::array<uint8_t, 16> mBytes{};
};

} // namespace qx
