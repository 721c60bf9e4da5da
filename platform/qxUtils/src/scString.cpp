#include "qx/scString.h"
#include <mutex>
#include <unordered_set>

namespace qx {

namespace {
struct internTable {
    std::mutex lock;
    std::unordered_set<qx::string> names; // node-based: addresses stay valid
};
internTable& table() {
    static internTable* t = new internTable; // lives to process end; names outlive static objects
    return *t;
}
} // namespace

const qx::string* scString::intern(const qx::string& s) {
    internTable& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    return &*t.names.insert(s).first;
}

scString::scString() {
    static const qx::string* empty = intern(qx::string());
    mText = empty;
}

} // namespace qx
