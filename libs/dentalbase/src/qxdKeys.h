// Keys of the protected files: the bases, the installation key's bytes, checksums and rotation.
#pragma once
#include <cstdint>
#include <string>
#include "qx/string.h"
#include "qxDentalBase/fileProtection.h"

namespace qxdentalbase::keys {

// The installation key as Windows-1252 bytes ("?" for what that code page lacks), cut at a zero
// byte as the zero-terminated key would be.
std::string installationKeyBytes(const qx::string& key);
// Standard CRC-32 of the key's bytes and one zero byte.
uint32_t checksum(const std::string& key);
// The key rotated left by turns bytes (modulo its length).
std::string working(const std::string& key, uint32_t turns);

} // namespace qxdentalbase::keys
