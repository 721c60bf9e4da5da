// Named loggers with levels. Off unless configured:
//   CALVORA_LOG="name=level,name2=level,*=level"   (levels: trace debug info warn error fatal off)
//   CALVORA_LOG_CONFIG=file with one "name=level" per line ('#' starts a comment)
//   CALVORA_LOG_FILE=path (default: standard error)
// A name matches itself and its "::"-children; the longest match wins.
#pragma once
#include "qx/qxUtilsApi.h"
#include <atomic>
#include <cstdio>
#include "qx/string.h"

namespace qxlog {

enum level : int { trace = 1, debug = 2, info = 3, warn = 4, error = 5, fatal = 6, off = 7 };

class QXUTILS_API logger {
public:
    explicit logger(const qx::string& name) : mName(name) {}
    const qx::string& name() const { return mName; }
    bool isEnabled(int lvl) const { return lvl >= mLevel.load(std::memory_order_relaxed); }
    bool isLoggingAllowed(int lvl) const { return isEnabled(lvl); }
    int getLevel() const { return mLevel.load(std::memory_order_relaxed); }
    void setLevel(int lvl) { mLevel.store(lvl, std::memory_order_relaxed); }
    // Callers go through log_* so a disabled level formats nothing.
    void writeText(int lvl, const qx::string& text);
private:
    qx::string mName;
    std::atomic<int> mLevel{off};
};

class QXUTILS_API logManager {
public:
    // The same logger object for a name for the life of the process.
    static logger* getLogger(const qx::string& name);
    static logger* getLogger(const char16_t* name) { return getLogger(qx::string(name)); }
    // Re-reads the configuration (environment and file) and applies it to every logger.
    static void configure();
    // Sets the level of a name pattern as the configuration would.
    static void setLevel(const qx::string& pattern, int lvl);
    // Sends every logger's lines to `to` (not closed here) until the next call or configure();
    // null: back to the configured output. Answers where the lines went before.
    static std::FILE* setOutput(std::FILE* to);
};

template <class... A>
inline void log_at(logger* l, int lvl, qx::formatString<A...> f, const A&... a) {
    if (l && l->isEnabled(lvl)) l->writeText(lvl, qx::string::sformat(f, a...));
}
template <class... A> inline void log_trace(logger* l, qx::formatString<A...> f, const A&... a) { log_at(l, trace, f, a...); }
template <class... A> inline void log_debug(logger* l, qx::formatString<A...> f, const A&... a) { log_at(l, debug, f, a...); }
template <class... A> inline void log_info(logger* l, qx::formatString<A...> f, const A&... a) { log_at(l, info, f, a...); }
template <class... A> inline void log_warn(logger* l, qx::formatString<A...> f, const A&... a) { log_at(l, warn, f, a...); }
template <class... A> inline void log_error(logger* l, qx::formatString<A...> f, const A&... a) { log_at(l, error, f, a...); }

} // namespace qxlog
