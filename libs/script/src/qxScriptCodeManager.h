// What lies behind the code manager: the search for a module's script file, the cache of its
// functions and the run of one; and the two statements that call code: callfunction and
// treatasfunction.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>
#include "qxScript/qxScript.h"
#include "qxScriptFileReader.h"

namespace qx::script {

struct foundFile;
struct fileCache;

struct codeManager::impl {
    // The manager's own, made with it.
    static impl& of(codeManager& manager) { return *manager.mpImpl; }
    static impl& instance() { return of(*codeManager::instance()); }

    // The same as executeFunction for a script code call split beforehand (callfunction
    // splits its text once).
    bool executeScriptFunction(const qx::string& basePath, const qx::string& module, const qx::string& name,
                               scriptcontext& context, std::vector<qx::genericValue>& arguments,
                               qx::genericValue& result);

    // The script file of a module: the name itself, then module.qxscr / module.qxsscr in the
    // base folder, the program's folder and the current folder.
    qx::file findScriptFile(const qx::string& basePath, const qx::string& module) const;
    // The cached function, loaded again when its file's time differs from the cache entry's.
    // Functions are kept per file (by its full name), so equally named modules in different
    // folders never share an entry; a few hundred files at most, then the cache starts anew.
    std::shared_ptr<function> getFunction(const qx::string& basePath, const qx::string& module,
                                          const qx::string& functionName);

    // How many times a file was read (tests watch the cache with it).
    size_t loadCount() const;
    // How many script files the cache holds now.
    size_t filesKept() const;

private:
    // steady: the answer holds whatever the current folder is, so it may be remembered.
    // looked: each folder listed on the way, with its stamp from just before it was listed
    // (folderStamp); a file added there later may change the answer.
    qx::file findScriptFile(const qx::string& basePath, const qx::string& module, bool& steady,
                            std::vector<std::pair<std::string, int64_t>>* looked) const;
    // The module's file, remembered per base path and module, and its time stamp. The index
    // slot of the wanted name (by its hash) in the version read before is fetched meanwhile.
    std::shared_ptr<const foundFile> locate(const qx::string& basePath, const qx::string& module, uint64_t nameHash,
                                            int64_t& modified);
    // The definitions of the file's version of that time: read once per version.
    std::shared_ptr<const scriptfile::definitionFile> definitions(const foundFile& found, int64_t modified);
    // Keeps a function loaded from the file's current version at its definition's position
    // (the one stored first when two calls load it together).
    std::shared_ptr<function> storeFunction(const foundFile& found, const scriptfile::definitionFile& defs,
                                            size_t position, const std::shared_ptr<function>& loaded);

    // By the file's full name; mMutex guards the entries and their contents.
    std::unordered_map<qx::string, std::shared_ptr<fileCache>> mFiles;
    // Where a module was found, by base path and module name; used while that file is there.
    std::unordered_map<qx::string, std::shared_ptr<const foundFile>> mFound;
    mutable std::mutex mMutex;
    std::atomic<size_t> mLoads{0};
};

// The statement factories for "callfunction" and "treatasfunction" (asked by the control module).
statement* createCallFunction(const std::vector<qx::string>& params, int parseFlag);
statement* createTreatAsFunction(const std::vector<qx::string>& params, int parseFlag);

} // namespace qx::script
