/*
 * Keeps the process's loggers, the rules that give them their levels and the stream their lines go
 * to. A logger's level is worked out when it is created and again whenever the rules change.
 * Loggers and rules are guarded by lock, the stream by writeLock; configure takes writeLock while
 * it holds lock, so code holding writeLock must not ask for lock.
 */
#include "qx/log.h"
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sys/time.h>
#include <vector>

namespace qxlog {

namespace {

// Takes a level name in any letter case or a non-negative decimal number, and gives -1 for other
// text: "WARN" and "warning" both give warn, "3x" gives -1.
int parseLevel(std::string s) {
    s = qx::asciiLower(s);
    static const std::pair<const char*, int> names[] = {{"trace", trace}, {"debug", debug}, {"info", info},
        {"warn", warn}, {"warning", warn}, {"error", error}, {"fatal", fatal}, {"off", off}};
    for (auto& n : names)
        if (s == n.first) return n.second;
    int n = -1;
    // A number too large for an int is no level.
    auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    // The number must use up the whole text, which is what refuses trailing characters.
    if (!s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && n >= 0) return n;
    return -1;
}

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

struct registry {
    std::mutex lock;
    std::map<qx::string, std::unique_ptr<logger>> loggers;
    std::vector<std::pair<qx::string, int>> rules; // pattern "*" or a name prefix
    FILE* out = stderr;
    FILE* opened = nullptr;  // the configured log file, when one could be opened
    std::mutex writeLock;

    FILE* configuredOutput() const { return opened ? opened : stderr; }

    // The longest matching name wins, and a later rule wins among equals; "*" counts only while no
    // named rule has matched, wherever it stands in the list. With rules qx=debug and
    // qx::xml=warn, qx::xml::reader gets warn, qx::io gets debug and qxlog matches neither,
    // because a prefix must end at "::". With no match the level is off.
    int levelFor(const qx::string& name) const {
        int best = off;
        size_t bestLen = 0;
        bool any = false;
        for (auto& r : rules) {
            if (r.first == u"*") {
                if (!any) best = r.second;
                continue;
            }
            bool match = name == r.first ||
                         (name.size() > r.first.size() + 1 && name.startsWith(r.first) &&
                          name.compare(r.first.size(), 2, u"::") == 0);
            if (match && r.first.size() >= bestLen) { best = r.second; bestLen = r.first.size(); any = true; }
        }
        return best;
    }

    // Items without "=" or with an unknown level are skipped. Only the newline form cuts comments
    // at "#".
    void addRules(const std::string& text, char sep) {
        size_t start = 0;
        while (start <= text.size()) {
            size_t p = text.find(sep, start);
            std::string item = trimmed(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
            if (size_t hash = item.find('#'); sep == '\n' && hash != std::string::npos) item = trimmed(item.substr(0, hash));
            size_t eq = item.find('=');
            if (eq != std::string::npos) {
                int lvl = parseLevel(trimmed(item.substr(eq + 1)));
                // A name that is no UTF-8 names no logger; it must not end the reading of the rules
                // after it.
                if (lvl >= 0) rules.emplace_back(qx::string::fromMBCtoWC(trimmed(item.substr(0, eq))), lvl);
            }
            if (p == std::string::npos) break;
            start = p + 1;
        }
    }

    // Starts from an empty list, so rules added through setLevel are lost. The environment's rules
    // come after the file's and therefore win for the same name.
    void load() {
        rules.clear();
        if (const char* f = std::getenv("CALVORA_LOG_CONFIG")) {
            std::ifstream in(f);
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            try { addRules(all, '\n'); } catch (...) {}
        }
        if (const char* e = std::getenv("CALVORA_LOG")) {
            try { addRules(e, ','); } catch (...) {}
        }
        FILE* next = nullptr;
        if (const char* f = std::getenv("CALVORA_LOG_FILE")) next = std::fopen(f, "a");
        {
            // Writers hold writeLock, not lock: the stream changes under theirs.
            std::lock_guard<std::mutex> g(writeLock);
            // Under writeLock no writer can be using the stream being closed. When no new file
            // opens, output falls back to stderr.
            if (opened) std::fclose(opened);
            opened = next;
            out = configuredOutput();
        }
        for (auto& l : loggers) l.second->setLevel(levelFor(l.first));
    }
};

registry& reg() {
    // Never deleted, so loggers still work while static objects are destroyed at exit.
    static registry* r = [] { auto* x = new registry; x->load(); return x; }();
    return *r;
}

const char* levelName(int l) {
    static const char* n[] = {"", "TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL", "OFF"};
    return l >= 0 && l <= 7 ? n[l] : "?";
}

} // namespace

logger* logManager::getLogger(const qx::string& name) {
    registry& r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.loggers.find(name);
    // Loggers are never erased from the map, so a returned pointer stays valid for the life of the
    // process.
    if (it != r.loggers.end()) return it->second.get();
    auto l = std::make_unique<logger>(name);
    l->setLevel(r.levelFor(name));
    return r.loggers.emplace(name, std::move(l)).first->second.get();
}

void logManager::configure() {
    registry& r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    r.load();
}

void logManager::setLevel(const qx::string& pattern, int lvl) {
    registry& r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    // Appended last, so it overrides an earlier rule with the same pattern.
    r.rules.emplace_back(pattern, lvl);
    for (auto& l : r.loggers) l.second->setLevel(r.levelFor(l.first));
}

// A null stream goes back to the configured output. A stream passed in is never closed here; that
// remains the caller's task.
FILE* logManager::setOutput(FILE* to) {
    registry& r = reg();
    std::lock_guard<std::mutex> g(r.writeLock);
    FILE* before = r.out;
    r.out = to ? to : r.configuredOutput();
    return before;
}

void logger::writeText(int lvl, const qx::string& text) {
    registry& r = reg();
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm t{};
    localtime_r(&tv.tv_sec, &t);
    // Held through formatting and flushing, so lines from different threads do not mix.
    std::lock_guard<std::mutex> g(r.writeLock);
    std::fprintf(r.out, "%04d-%02d-%02d %02d:%02d:%02d.%03d %-5s [%s] %s\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                 t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(tv.tv_usec / 1000), levelName(lvl),
                 mName.toUtf8().c_str(), text.toUtf8().c_str());
    std::fflush(r.out);
}

} // namespace qxlog
