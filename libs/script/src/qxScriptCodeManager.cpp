// The code manager and the statements callfunction and treatasfunction.
#include <algorithm>
#include "qxScriptCodeManager.h"
#include "qxScriptProviders.h"
#include "qxScriptSplit.h"
#include <pthread.h>
#include <sys/stat.h>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qx::script {

namespace {

constexpr std::u16string_view kBlanks = u" \t";

// Nested script-function calls per thread. A script that calls itself without end would
// otherwise run the thread out of stack; past this depth the call fails as a script error.
constexpr int kMaxCallDepth = 200;
thread_local int tCallDepth = 0;

struct callDepthGuard {
    callDepthGuard() { ++tCallDepth; }
    ~callDepthGuard() { --tCallDepth; }
};

// Calls within the count can still exhaust the stack when every body nests deeply; a call
// that would start with less than this left is refused as well (a quarter of a small stack).
// ThreadSanitizer's frames are several times larger, and so is what one body needs.
#ifdef __SANITIZE_THREAD__
constexpr uintptr_t kStackReserve = 4 * 1024 * 1024;
#else
constexpr uintptr_t kStackReserve = 1024 * 1024;
#endif

// The address below which this thread's stack counts as nearly full; 0 when it cannot be told.
uintptr_t stackLimit() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* addr = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &addr, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!known || !addr) return 0;
    return reinterpret_cast<uintptr_t>(addr) + std::min<uintptr_t>(kStackReserve, size / 4);
}

__attribute__((noinline)) bool stackNearlyFull() {
    thread_local const uintptr_t limit = stackLimit();
    if (!limit) return false;
    // The frame address, not a local's: a sanitizer may keep locals elsewhere.
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return here < limit;
}

} // namespace

// What is kept of one script file: the last version read, whose functions load without
// reading it again, and the functions loaded from that version, at their definitions'
// positions (one lookup finds both; a new version starts with none loaded).
struct fileCache {
    // Slots in the version's arena, beside its index.
    using slots = std::vector<std::shared_ptr<function>, arenaAllocator<std::shared_ptr<function>>>;
    std::shared_ptr<const scriptfile::definitionFile> definitions;
    slots functions;
    // The functions of the version before, let go one for each function loaded from the new
    // one: each is freed just before memory for the next is asked for, and that memory is still
    // in the cache, where letting all go at once would pass over all of it twice.
    slots previous;

    // One function of the version before, or null when none is left. The one after it is
    // fetched meanwhile: in a large module it has left the cache long ago, and a load lies
    // between the two. Its statements were made just before its record, its parameters just
    // after, in the version's arena; fetching a wrong guess costs nothing more.
    std::shared_ptr<function> takePrevious() {
        while (!previous.empty()) {
            std::shared_ptr<function> f = std::move(previous.back());
            previous.pop_back();
            if (!f) continue;
            if (!previous.empty() && previous.back()) {
                const char* next = reinterpret_cast<const char*>(previous.back().get());
                for (int line = -6; line <= 4; ++line) __builtin_prefetch(next + line * 64, 1);
            }
            return f;
        }
        return nullptr;
    }
};

// A module's file as found by the search, with its name ready for the operating system and
// its cache (shared by every search that finds the same file).
struct foundFile {
    qx::file file;
    std::string path;
    std::shared_ptr<fileCache> cache;
    // The folders the search listed, with their stamps then: while none has changed, no file
    // has come or gone there that the search would have taken first.
    std::vector<std::pair<std::string, int64_t>> looked;
    // The module's own name as the system takes it, from whatever folder is current: it goes
    // before every folder, and a file of that name may come there at any time.
    std::string asNamed;
};

namespace {

// How many script files and module searches the cache keeps at most.
constexpr size_t kFilesKept = 256;
constexpr size_t kSearchesKept = 1024;

qx::string foundKey(const qx::string& basePath, const qx::string& module) {
    qx::string key = basePath;
    key.push_back(u'\0');  // a NUL cannot occur in a path
    key += module;
    return key;
}

// A folder's status-change time, which moves whenever an entry is added, removed or renamed
// and cannot be set back; a folder that is not there has a stamp of its own. Racy: changed
// within the file system's current clock tick, when a further change may keep the stamp.
constexpr int64_t kNoFolder = INT64_MIN;

int64_t folderStamp(const std::string& path, bool& racy) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return kNoFolder;
    const int64_t stamp = static_cast<int64_t>(static_cast<uint64_t>(st.st_ctim.tv_sec) * 1000000000u +
                                               static_cast<uint64_t>(st.st_ctim.tv_nsec));
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0 || st.st_ctim.tv_sec > now.tv_sec ||
        (st.st_ctim.tv_sec == now.tv_sec && st.st_ctim.tv_nsec >= now.tv_nsec))
        racy = true;
    return stamp;
}

bool foldersUnchanged(const foundFile& found) {
    bool racy = false;
    for (const auto& [path, stamp] : found.looked)
        if (folderStamp(path, racy) != stamp) return false;
    return true;
}

} // namespace

// Owns the manager for the life of the library; the first call of instance() makes it.
struct codeManagerHolder {
    std::once_flag flag;
    codeManager* manager = nullptr;
    ~codeManagerHolder() { delete manager; }
};

namespace {
codeManagerHolder& holder() {
    static codeManagerHolder h;
    return h;
}
} // namespace

codeManager::codeManager() : mpImpl(new impl) {}

codeManager::~codeManager() { delete mpImpl; }

codeManager* codeManager::instance() {
    codeManagerHolder& h = holder();
    // A creation that throws leaves the flag unset, so the next call tries again.
    std::call_once(h.flag, [&h] { h.manager = new codeManager(); });
    return h.manager;
}

size_t codeManager::impl::loadCount() const { return mLoads.load(); }

size_t codeManager::impl::filesKept() const {
    std::lock_guard<std::mutex> g(mMutex);
    return mFiles.size();
}

bool codeManager::parseCodeCall(const qx::string& code, eCodeType& type, qx::string& module,
                                qx::string& function) const {
    std::vector<qx::string> parts;
    code.splitAt(u'$', parts, true);
    if (parts.size() != 3) return false;

    qx::string typeText(parts[0]);
    typeText.deleteAll(kBlanks);
    typeText.toLower();
    if (typeText == u"dll") {
        type = dllCode;
    } else if (typeText.empty() || typeText == u"script") {
        type = scriptCode;
    } else {
        parseDiagnostic(u"parseCodeCall: invalid codetype %s", typeText.c_str());
        return false;
    }

    module = parts[1];
    module.trim(kBlanks);
    module.toLower();
    function = parts[2];
    function.deleteAll(kBlanks);
    function.toLower();
    return !module.empty() && !function.empty();
}

qx::file codeManager::impl::findScriptFile(const qx::string& basePath, const qx::string& module) const {
    bool steady = false;
    return findScriptFile(basePath, module, steady, nullptr);
}

qx::file codeManager::impl::findScriptFile(const qx::string& basePath, const qx::string& module, bool& steady,
                                     std::vector<std::pair<std::string, int64_t>>* looked) const {
    steady = false;
    // racy: a folder listed changed within the current clock tick. firstChoice: the plain file
    // of the first folder listed, which no file added later in a folder can go before.
    bool racy = false, firstChoice = false;
    const qx::string plain = module + u".qxscr";
    const qx::string scrambled = module + u".qxsscr";

    if (!module.empty()) {
        qx::file asNamed(module);
        if (asNamed.exists()) return asNamed;
    }
    auto inFolder = [&](const qx::string& folder, qx::file& found) {
        if (looked) {
            std::string path = qx::directory(folder).utf8();
            const int64_t stamp = folderStamp(path, racy);
            looked->emplace_back(std::move(path), stamp);
        }
        for (const qx::string* name : {&plain, &scrambled}) {
            qx::file f(folder, *name);
            if (f.exists()) {
                found = f;
                firstChoice = name == &plain && looked && looked->size() == 1;
                return true;
            }
        }
        // Module names arrive lower-cased, and the product's files come from Windows, where
        // "Tools.qxscr" answers to "tools.qxscr": a name that differs only in case is taken
        // (after every exact name, first in name order).
        // One listing serves both names.
        qx::file caseOnly[2];
        for (auto it = qx::directory(folder).fileIt(qx::string(), qx::DI_HIDDEN | qx::DI_SYSTEM); !it.atEnd(); it.next()) {
            const qx::string name = it.entry().name().name();
            if (caseOnly[0].empty() && name.sameIgnoringCase(plain)) caseOnly[0] = it.entry();
            if (caseOnly[1].empty() && name.sameIgnoringCase(scrambled)) caseOnly[1] = it.entry();
        }
        for (const qx::file& f : caseOnly)
            if (!f.empty()) {
                found = f;
                return true;
            }
        return false;
    };
    qx::file found;
    // Found in a named folder, the answer does not hang on the current folder.
    steady = !basePath.empty() && basePath[0] == u'/';
    if (!basePath.empty() && inFolder(basePath, found)) {
        if (firstChoice) looked->clear();
        else steady = steady && !racy;
        return found;
    }
    steady = true;
    qx::directory program;
    if (qx::getModulePath(qx::string(), program) && inFolder(program.fullName(), found)) {
        steady = !racy;
        return found;
    }
    steady = false;
    const qx::string current = qx::directory::current().fullName();
    if (inFolder(current, found)) return found;
    throw qx::fileNotFoundException(qx::file(current, scrambled));
}

std::shared_ptr<const foundFile> codeManager::impl::locate(const qx::string& basePath, const qx::string& module,
                                                    uint64_t nameHash, int64_t& modified) {
    // The file found before is taken while it is there and no folder searched has changed: a
    // file that came later where the search looks first (an exact name beside one differing in
    // case, a plain file beside a scrambled one) is taken from then on, as a fresh search would.
    const qx::string key = foundKey(basePath, module);
    std::shared_ptr<const foundFile> found;
    {
        std::lock_guard<std::mutex> g(mMutex);
        auto it = mFound.find(key);
        if (it != mFound.end()) {
            found = it->second;
            // In a large module that slot is a cache miss; the stat takes longer than the fetch.
            if (const auto& known = found->cache->definitions) known->ahead(nameHash);
        }
    }
    int64_t namedStamp = 0;
    if (found && scriptfile::fileStamp(found->path, modified) && foldersUnchanged(*found) &&
        !scriptfile::fileStamp(found->asNamed, namedStamp))
        return found;

    bool steady = false;
    auto fresh = std::make_shared<foundFile>();
    fresh->file = findScriptFile(basePath, module, steady, &fresh->looked);
    fresh->path = fresh->file.utf8();
    fresh->asNamed = qx::file(module, qx::string(), true).utf8();
    // Gone again since the search: as if it had not been found.
    if (!scriptfile::fileStamp(fresh->path, modified)) throw qx::fileNotFoundException(fresh->file);
    const qx::string name = fresh->file.fullName();
    // Let go after the lock, like every other function that leaves the cache.
    decltype(mFiles) droppedFiles;
    decltype(mFound) droppedSearches;
    std::lock_guard<std::mutex> g(mMutex);
    // A host that runs for days may call modules in ever new folders: past these counts what is
    // kept goes as a whole and is read again when called. Searches hold their files' caches, so
    // they go with the files.
    if (mFiles.size() >= kFilesKept && !mFiles.count(name)) {
        droppedFiles.swap(mFiles);
        droppedSearches.swap(mFound);
    }
    std::shared_ptr<fileCache>& cache = mFiles[name];
    if (!cache) cache = std::make_shared<fileCache>();
    fresh->cache = cache;
    if (steady) {
        if (mFound.size() >= kSearchesKept && !mFound.count(key)) droppedSearches.swap(mFound);
        mFound[key] = fresh;
    } else {
        mFound.erase(key);
    }
    return fresh;
}

std::shared_ptr<function> codeManager::impl::getFunction(const qx::string& basePath, const qx::string& module,
                                                   const qx::string& functionName) {
    const qx::string name = functionName.lower();
    int64_t modified = 0;
    const std::shared_ptr<const foundFile> found =
        locate(basePath, module, scriptfile::definitionFile::hashOf(name), modified);

    // Any change of the file time loads again, also a file put back to an older version.
    std::shared_ptr<const scriptfile::definitionFile> defs;
    std::ptrdiff_t at = -1;
    {
        std::lock_guard<std::mutex> g(mMutex);
        const fileCache& cache = *found->cache;
        if (cache.definitions && cache.definitions->mStamp == modified) {
            defs = cache.definitions;
            at = defs->position(name);
            if (at >= 0 && cache.functions[static_cast<size_t>(at)]) return cache.functions[static_cast<size_t>(at)];
        }
    }
    if (!defs) {
        defs = definitions(*found, modified);
        at = defs->position(name);
    }
    // Read and parsed without the lock: other calls go on meanwhile.
    std::shared_ptr<function> loaded = at < 0 ? nullptr : scriptfile::functionFrom(*defs, static_cast<size_t>(at));
    if (!loaded) throw scriptFunctionNotFoundException(functionName, found->file);
    return storeFunction(*found, *defs, static_cast<size_t>(at), loaded);
}

std::shared_ptr<const scriptfile::definitionFile> codeManager::impl::definitions(const foundFile& found, int64_t modified) {
    {
        std::lock_guard<std::mutex> g(mMutex);
        const auto& known = found.cache->definitions;
        if (known && known->mStamp == modified) return known;
    }
    std::shared_ptr<const scriptfile::definitionFile> read = scriptfile::readDefinitionFile(found.file);
    mLoads.fetch_add(1);
    fileCache::slots dropped;  // let go after the lock
    std::lock_guard<std::mutex> g(mMutex);
    fileCache& cache = *found.cache;
    // Two reads of the same version: the first one stored stays.
    if (!cache.definitions || cache.definitions->mStamp != read->mStamp) {
        cache.definitions = read;
        dropped.swap(cache.previous);  // two versions in quick succession: the older goes at once
        cache.previous.swap(cache.functions);
        const fileCache::slots::allocator_type inArena(read->mArena.get());
        cache.functions = fileCache::slots(read->size(), nullptr, inArena);
    }
    return cache.definitions;
}

std::shared_ptr<function> codeManager::impl::storeFunction(const foundFile& found, const scriptfile::definitionFile& defs,
                                                     size_t position, const std::shared_ptr<function>& loaded) {
    std::shared_ptr<function> released;  // let go after the lock
    std::lock_guard<std::mutex> g(mMutex);
    fileCache& cache = *found.cache;
    // Another version came meanwhile: the function serves this call and is not kept.
    if (cache.definitions.get() != &defs) return loaded;
    std::shared_ptr<function>& slot = cache.functions[position];
    // Two loads of the same file version: the one stored first stays, the other is dropped.
    if (!slot) {
        slot = loaded;
        released = cache.takePrevious();
    }
    return slot;
}

namespace {

void resolveArgument(const functionParameter& param, qx::genericValue& value) {
    if (param.mDirection != 0 || !value.isEmpty()) return;
    if (!param.mpDefault) throw inParameterNotFoundException(param.mName);
    scriptcontext empty;
    if (!param.mpDefault->getValue(empty, value))
        throw qx::unexpectedErrorException(u"in-parameter %s: error retrieving default-value!", param.mName.c_str());
}

void bindParameters(const function& fn, const qx::string& name, scriptcontext& context,
                    std::vector<qx::genericValue>& arguments) {
    try {
        size_t i = 0;
        for (const functionParameter& p : fn.mDeclaredParameters) {
            if (p.mName.empty()) continue;
            qx::genericValue spare;
            qx::genericValue& slot = i < arguments.size() ? arguments[i++] : spare;
            resolveArgument(p, slot);
            context.setParameter(p.mKey, slot);
        }
    } catch (const qx::string& s) {
        throw prepareParameterException(name, s);
    } catch (const qx::exception& e) {
        // The caller's chain ends here, without the reason; which parameter or default failed is
        // logged beside it.
        static qxlog::logger* const log = qxlog::logManager::getLogger(u"qx::script::codeManager::executeFunction");
        if (log && log->isEnabled(qxlog::warn)) {
            qx::string why;
            for (const qx::string& link : e.chain()) why += (why.empty() ? u"" : u": ") + link;
            qxlog::log_warn(log, u"parameters of %s: %s", name.c_str(), why.c_str());
        }
        throw prepareParameterException(name, qx::string());
    } catch (...) {
        throw prepareParameterException(name, qx::string());
    }
}

} // namespace

bool codeManager::executeFunction(const qx::string& basePath, const qx::string& code, scriptcontext& context,
                                  std::vector<qx::genericValue>& arguments, qx::genericValue& result) {
    eCodeType type = scriptCode;
    qx::string module, name;
    parseCodeCall(code, type, module, name);
    if (type == dllCode) return false;
    return mpImpl->executeScriptFunction(basePath, module, name, context, arguments, result);
}

bool codeManager::impl::executeScriptFunction(const qx::string& basePath, const qx::string& module, const qx::string& name,
                                        scriptcontext& context, std::vector<qx::genericValue>& arguments,
                                        qx::genericValue& result) {
    const std::shared_ptr<function> fn = getFunction(basePath, module, name);
    if (!fn->mpBody) return false;

    try {
        if (tCallDepth >= kMaxCallDepth)
            throw qx::unexpectedErrorException(u"script functions nested deeper than %d calls", kMaxCallDepth);
        if (stackNearlyFull()) throw qx::unexpectedErrorException(u"script functions nested too deeply for the stack");
        callDepthGuard depth;
        bindParameters(*fn, name, context, arguments);
        static const qx::scString baseName(u"scriptbasepath");
        context.setGlobalContextVariable(baseName, qx::genericValue(fn->mpOrigin->mFolder));
        fn->mpBody->exec(context, result);
        if (qx::sharedPtr<qx::genericValue> r = context.parameterAddress(scriptcontext::returnparam())) {
            if (r.get() != &result) result = *r;
        }
        context.clearScriptSignal(scriptcontext::breaksignal());
        context.clearScriptSignal(scriptcontext::continuesignal());
    } catch (const qx::exception& e) {
        if (chainIsFull(e)) throw;
        throw scriptExecException(name, nullptr, &e);
    } catch (const qx::string& s) {
        throw scriptExecException(s + u"\n\n" + name, nullptr);
    } catch (...) {
        throw scriptExecException(name, nullptr);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

namespace {

// callfunction(type$module$function, argument, ...)
class callFunction : public cloneable<callFunction> {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag) {
        if (params.empty()) creationFailure(u"callFunction::createFrom: number of parameters < 1");
        qx::autoPtr<callFunction> s(new callFunction);
        if (!codeManager::instance()->parseCodeCall(params[0], s->mType, s->mModule, s->mName))
            creationFailure(u"callFunction::createFrom: error parsing \"%s\"", params[0].c_str());
        if (params[0].empty()) creationFailure(u"callFunction::createFrom: error setting codeId");
        s->mCodeId = params[0];
        for (size_t i = 1; i < params.size(); ++i) {
            operand p(valueProvider::createFrom(params[i], parseFlag));
            if (!p) creationFailure(u"callFunction::createFrom: error parsing \"%s\"", params[i].c_str());
            s->mArguments.push_back(std::move(p));
        }
        return s.release();
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        std::vector<qx::genericValue> arguments(mArguments.size());
        try {
            // A provider that gives nothing leaves its slot empty: the default applies.
            for (size_t i = 0; i < mArguments.size(); ++i) mArguments[i]->getValue(context, arguments[i]);
        } catch (const qx::exception& e) {
            if (chainIsFull(e)) throw;
            execError(this, &e, u"Error retrieving script-parameter");
        } catch (...) {
            execError(this, nullptr, u"Error retrieving script-parameter");
        }

        scriptcontext callContext;
        context.initScriptContext(callContext);

        static const qx::scString baseName(u"scriptbasepath");
        static const qx::scString localBaseName(u"localscriptbasepath");
        const qx::genericValue* base = &context.globalContextVariable(baseName);
        if (context.hasVariable(localBaseName)) base = &context.variable(localBaseName);
        qx::string baseText;
        if (!base->getValue(baseText)) {
            if (const auto* dir = base->ptr<qx::directory>()) baseText = dir->fullName();
            else baseText.clear();
        }
        // A dll code call does nothing.
        if (mType == codeManager::scriptCode)
            codeManager::impl::instance().executeScriptFunction(baseText, mModule, mName, callContext, arguments, result);
    }

private:
    callFunction() = default;
    qx::string mCodeId;
    // mCodeId split once: its type and its lower-cased module and function names.
    codeManager::eCodeType mType = codeManager::scriptCode;
    qx::string mModule, mName;
    std::vector<operand> mArguments;
};

// treatasfunction(operand): runs the operand with the return behaviour of a function call,
// without leaving the current run.
class treatasfunction : public cloneable<treatasfunction> {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag) {
        qx::autoPtr<treatasfunction> s(new treatasfunction);
        if (!params.empty()) s->mpValue.reset(valueProvider::createFrom(params[0], parseFlag));
        return s.release();
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        result.clear();
        try {
            if (mpValue && !mpValue->getValue(context, result)) execError(this, u"error retrieving returnvalue");
            if (qx::sharedPtr<qx::genericValue> r = context.parameterAddress(scriptcontext::returnparam())) {
                if (r.get() != &result) result = *r;
                context.deleteParameter(scriptcontext::returnparam());
            }
            context.clearScriptSignal(scriptcontext::breaksignal());
            context.clearScriptSignal(scriptcontext::breakallsignal());
            context.clearScriptSignal(scriptcontext::continuesignal());
        } catch (const qx::exception& e) {
            if (chainIsFull(e)) throw;
            execError(this, &e, nullptr);
        } catch (...) {  // a script's own message among them: an error of this statement
            execError(this, nullptr, nullptr);
        }
    }

private:
    treatasfunction() = default;
    operand mpValue;
};

} // namespace

namespace {

// The code call of a callfunction statement's text (as an error names it); empty for another
// statement.
qx::string codeCallOf(std::u16string_view text) {
    const std::u16string_view t = split::trimmed(text);
    const size_t open = t.find(u'(');
    if (open == std::u16string_view::npos) return {};
    std::vector<qx::string> types;
    if (split::statementName(t.substr(0, open), types) != u"callfunction") return {};
    struct firstParam : split::noBrackets {
        std::u16string_view first;
        bool seen = false;
        void param(std::u16string_view p) {
            if (!seen) first = split::trimmed(p);
            seen = true;
        }
    } params;
    std::ptrdiff_t depth = 0;
    split::splitParams(t.substr(open + 1, t.rfind(u')') - open - 1), params, depth);
    return qx::string(params.first);
}

} // namespace

parsePlace findParsePlace(const qx::exception& failure, const qx::string& basePath) {
    // The innermost call whose function failed to load: its error is the loader's, not one of
    // the function's run.
    qx::string code;
    for (const qx::exception* link = &failure; link; link = link->cause()) {
        if (!dynamic_cast<const scriptExecException*>(link) || !dynamic_cast<const parserException*>(link->cause()))
            continue;
        const qx::string* script = link->message().params().find(u"Script");
        if (script)
            if (qx::string c = codeCallOf(*script); !c.empty()) code = std::move(c);
    }
    if (code.empty()) return {};
    try {
        const quietParse quiet;
        codeManager::eCodeType type = codeManager::scriptCode;
        qx::string module, name;
        if (!codeManager::instance()->parseCodeCall(code, type, module, name) || type != codeManager::scriptCode)
            return {};
        const qx::file file = codeManager::impl::instance().findScriptFile(basePath, module);
        return scriptfile::placeOfFunction(*scriptfile::readDefinitionFile(file), name);
    } catch (...) {
        return {};  // the file is gone or unreadable now: the run's error says enough
    }
}

statement* createCallFunction(const std::vector<qx::string>& params, int parseFlag) {
    return callFunction::createFrom(params, parseFlag);
}

statement* createTreatAsFunction(const std::vector<qx::string>& params, int parseFlag) {
    return treatasfunction::createFrom(params, parseFlag);
}

} // namespace qx::script
