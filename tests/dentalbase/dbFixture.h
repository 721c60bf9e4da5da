// A temporary database folder with an initialised configuration, and helpers that build
// protected files by hand.
#pragma once
#include <gtest/gtest.h>

#include <zlib.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include "qx/compoundDoc.h"
#include "qxDentalBase/databaseConfig.h"
#include "qxDentalBase/fileProtection.h"
#include "qxdKeys.h"
#include "tempFolder.h"

namespace dbtest {

inline qx::binaryBuffer bufferOf(const std::string& s) {
    qx::binaryBuffer b;
    b.write(s.data(), s.size());
    return b;
}
inline std::string textOf(const qx::binaryBuffer& b) { return std::string(b.data(), b.data() + b.size()); }

// The names in a folder, sorted (none for a folder that is not there).
inline std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}


inline qxdentalbase::databaseConfig* initialize(const tempFolder& t, const qx::string& key = qx::string()) {
    qx::directory d(t.q());
    return qxdentalbase::databaseConfig::initialize(d, d, d, d, key, false);
}

// The standard CRC-32 (zlib's) of the key and one zero byte.
inline uint32_t referenceChecksum(const std::string& key) {
    std::string withZero = key;
    withZero.push_back('\0');
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(withZero.data()), static_cast<uInt>(withZero.size())));
}

struct handMade {
    std::string payload;
    std::string key;
    uint32_t rotation = 3;
    bool compress = true;
    std::vector<int32_t> format;   // empty: no "format" stream
    bool withData = true;
};

// Writes a compound document the way the product would, with every field chosen by the test.
inline void writeHandMade(const qx::file& f, const handMade& h) {
    qx::binaryBuffer data = bufferOf(h.payload);
    std::string working = qxdentalbase::keys::working(h.key, h.rotation);
    data.xxor(reinterpret_cast<const unsigned char*>(working.data()), working.size());
    if (h.compress) data.gzCompress();
    qx::compoundDocWriter w(f);
    if (h.withData) {
        ASSERT_TRUE(w.write(u"data", data.data(), data.size()));
    }
    if (!h.format.empty()) {
        std::vector<unsigned char> bytes;
        for (int32_t v : h.format)
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i)));
        ASSERT_TRUE(w.write(u"format", bytes.data(), bytes.size()));
    }
    ASSERT_TRUE(w.close());
}

// A file of the older layout: the payload with the older scrambling and the unrotated base.
inline void writeOlderLayout(const qx::file& f, const std::string& payload, const std::string& base, bool compress) {
    qx::binaryBuffer b = bufferOf(payload);
    b.xxorDontUseAnyLonger(reinterpret_cast<const unsigned char*>(base.data()), base.size());
    if (compress) b.gzCompress();
    b.writeToFile(f);
}

inline std::string databaseBase() { return qxdentalbase::keyBaseBytes(qxdentalbase::keyBase::database); }
inline std::string exportBase() { return qxdentalbase::keyBaseBytes(qxdentalbase::keyBase::exportFile); }

struct dbFolder : ::testing::Test {
    tempFolder t;
    void SetUp() override {
        qxdentalbase::resetKeyBases();
        initialize(t);
    }
};

} // namespace dbtest
