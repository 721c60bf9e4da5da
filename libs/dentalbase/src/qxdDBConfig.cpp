/*
 * Holds the process-wide database configuration. initialize builds a databaseConfig, hands it to a
 * static store that owns it and makes it current; instance returns the current one and throws
 * until a first initialize has succeeded. Writers take turns under the store's mutex, while
 * readers only load an atomic pointer.
 */
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>
#include "qx/log.h"
#include "qxDentalBase/databaseConfig.h"

namespace qxdentalbase {

// Every configuration ever made lives until unload: a caller may still hold one that a later
// initialize replaced.
struct configStore {
    // Held through the whole of initialize, so that all and current change together; instance does
    // not take it.
    std::mutex lock;
    std::vector<std::unique_ptr<databaseConfig>> all;
    // Points into all without owning; null until the first initialize has succeeded.
    std::atomic<databaseConfig*> current{nullptr};

    static databaseConfig* make(const qx::directory& a, const qx::directory& b, const qx::directory& c,
                                const qx::directory& d, const qx::string& key, bool flag) {
        return new databaseConfig(a, b, c, d, key, flag);
    }
};

namespace {
// Built on first use, so calls from static initializers in other files find it ready.
configStore& store() {
    static configStore s;
    return s;
}
} // namespace

databaseConfig::databaseConfig(const qx::directory& folder_, const qx::directory& fixturefolder_,
                               const qx::directory& implantfolder_, const qx::directory& lsmachinefolder_,
                               const qx::string& databaseKey_, bool flag_)
    : folder(folder_), fixturefolder(fixturefolder_), implantfolder(implantfolder_),
      lsmachinefolder(lsmachinefolder_), databaseKey(databaseKey_), flag(flag_) {}

databaseConfig* databaseConfig::initialize(const qx::directory& folder, const qx::directory& fixturefolder,
                                           const qx::directory& implantfolder, const qx::directory& lsmachinefolder,
                                           const qx::string& databaseKey, bool flag) {
    configStore& s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    qxlog::logger* log = qxlog::logManager::getLogger(u"qxdentalbase::databaseConfig::initialize");
    qxlog::log_debug(log, u"databaseConfig::initialize() entered");
    qxlog::log_debug(log, u"folder: %s", folder.fullName().c_str());
    qxlog::log_debug(log, u"fixturefolder: %s", fixturefolder.fullName().c_str());
    qxlog::log_debug(log, u"implantfolder: %s", implantfolder.fullName().c_str());
    qxlog::log_debug(log, u"lsmachinefolder: %s", lsmachinefolder.fullName().c_str());
    // Built first and published in one store: a failure leaves the previous one current.
    std::unique_ptr<databaseConfig> fresh(
        configStore::make(folder, fixturefolder, implantfolder, lsmachinefolder, databaseKey, flag));
    // Makes the room first: if this throws, fresh still frees the new object, and the push_back
    // below needs no allocation.
    s.all.reserve(s.all.size() + 1);
    // Taken before the move, which leaves fresh null.
    databaseConfig* p = fresh.get();
    s.all.push_back(std::move(fresh));
    // Pairs with the acquire load in instance: a thread that sees the pointer also sees the fields
    // filled in.
    s.current.store(p, std::memory_order_release);
    return p;
}

databaseConfig* databaseConfig::instance() {
    databaseConfig* p = store().current.load(std::memory_order_acquire);
    if (!p) throw qx::unexpectedErrorException(u"%s", u"database configuration not yet initialized");
    return p;
}

} // namespace qxdentalbase
