// The process-wide configuration of the product's database. initialize comes first; every
// operation of this library that needs the configuration fetches it through instance.
#pragma once
#include "qx/file.h"
#include "qx/string.h"
#include "qxDentalBase/qxDentalBaseApi.h"

namespace qxdentalbase {

class QXDENTALBASE_API databaseConfig {
public:
    // Builds a new configuration and makes it the current one. A configuration that it replaces
    // stays valid until the library is unloaded, so pointers fetched earlier never dangle; they
    // simply show the older values.
    static databaseConfig* initialize(const qx::directory& folder, const qx::directory& fixturefolder,
                                      const qx::directory& implantfolder, const qx::directory& lsmachinefolder,
                                      const qx::string& databaseKey, bool flag);
    // Throws qx::unexpectedErrorException "database configuration not yet initialized".
    static databaseConfig* instance();

    // False when a database file ("*.cvdb") of folder is in a newer format than this library reads.
    bool checkDatabaseVersion() const;

    const qx::directory folder;
    const qx::directory fixturefolder;
    const qx::directory implantfolder;
    const qx::directory lsmachinefolder;
    // The installation's protection key; empty: the built-in database key base is used.
    const qx::string databaseKey;
    // Kept for the callers; nothing here reads it.
    const bool flag;

private:
    databaseConfig(const qx::directory& folder, const qx::directory& fixturefolder, const qx::directory& implantfolder,
                   const qx::directory& lsmachinefolder, const qx::string& databaseKey, bool flag);
    friend struct configStore;
};

} // namespace qxdentalbase
