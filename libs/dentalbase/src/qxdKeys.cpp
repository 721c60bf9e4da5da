/*
 * Keeps the three key bases and derives key bytes, checksums and rotated keys from them or from an
 * installation key. The bases are shared state behind one mutex, while the functions in keys work
 * on their arguments alone.
 */
#include "qxdKeys.h"
#include <mutex>
#include "qx/binaryBuffer.h"

namespace qxdentalbase {

namespace {

// Built-in defaults: 40 printable bytes each, no zero byte.
constexpr char kDatabaseDefault[] = "Kv7#pLq2@Wz9!mRt4$Xe8&Ny3*Hb6^Jc5%Ud1(Gf";
constexpr char kAlternativeDefault[] = "Qm4)Tr8_Vw2+Zp6=Bs9[Dk3]Fh7{Lx1}Nc5;Pj0:";
constexpr char kExportDefault[] = "Ry6<Sa1>Ue4?Wi8/Yo2|Ag5~Ck9`Em3,Gq7.Is0'";
// sizeof counts the closing zero, hence 41 for 40 key bytes.
static_assert(sizeof kDatabaseDefault == 41 && sizeof kAlternativeDefault == 41 && sizeof kExportDefault == 41);

struct keyStore {
    std::mutex lock;
    // Indexed by the numeric value of keyBase; resetKeyBases relies on the same order.
    std::string bases[3] = {kDatabaseDefault, kAlternativeDefault, kExportDefault};
};

keyStore& store() {
    static keyStore s;
    return s;
}

} // namespace

bool setKeyBase(keyBase which, const std::string& bytes) {
    // A refused base leaves the previous one in force.
    if (bytes.empty() || bytes.find('\0') != std::string::npos) return false;
    keyStore& s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    s.bases[static_cast<int>(which)] = bytes;
    return true;
}

std::string keyBaseBytes(keyBase which) {
    keyStore& s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    // Copied while the lock is held, so a later setKeyBase does not affect the caller's key.
    return s.bases[static_cast<int>(which)];
}

void resetKeyBases() {
    keyStore& s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    s.bases[0] = kDatabaseDefault;
    s.bases[1] = kAlternativeDefault;
    s.bases[2] = kExportDefault;
}

namespace keys {

std::string installationKeyBytes(const qx::string& key) {
    std::string bytes = key.toCp1252('?');
    size_t zero = bytes.find('\0');
    if (zero != std::string::npos) bytes.resize(zero);
    return bytes;
}

uint32_t checksum(const std::string& key) {
    qx::calcCrc32 crc;
    crc.crc(key.data(), key.size());
    const char zero = 0;
    crc.crc(&zero, 1);
    // The inversion that ends a standard CRC-32 is done here.
    return ~crc.value();
}

std::string working(const std::string& key, uint32_t turns) {
    // Also keeps the modulo below from dividing by zero.
    if (key.empty()) return key;
    // For a 40-byte key, 3 and 43 turns both give k = 3: bytes 3 to 39, then 0 to 2.
    size_t k = turns % key.size();
    return key.substr(k) + key.substr(0, k);
}

} // namespace keys
} // namespace qxdentalbase
