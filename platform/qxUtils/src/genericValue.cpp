#include "qx/genericValue.h"
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include "convertInternal.h"

namespace qx {
namespace typeconvert {

namespace {

// Bumped by every change of the table; a remembered answer of an older table is not used.
std::atomic<uint64_t> gTableGeneration{1};

struct recentConversion {
    const std::type_info* to = nullptr;
    const std::type_info* from = nullptr;
    const typeConverterBase* converter = nullptr;  // null: no conversion
    uint64_t generation = 0;
};

constexpr size_t recentCount = 8;
thread_local recentConversion tRecent[recentCount];
// Conversions this thread is inside of (a converter may convert its parts).
thread_local int tLockDepth = 0;

size_t recentSlot(const std::type_info& to, const std::type_info& from) {
    const auto a = reinterpret_cast<uintptr_t>(&to), b = reinterpret_cast<uintptr_t>(&from);
    return ((a >> 4) ^ (b >> 3) ^ (b >> 7)) % recentCount;
}

} // namespace

struct typeConversionManager::impl {
    struct key {
        std::type_index to, from;
        bool operator==(const key& o) const { return to == o.to && from == o.from; }
    };
    struct keyHash {
        size_t operator()(const key& k) const { return k.to.hash_code() * 31 + k.from.hash_code(); }
    };
    mutable std::shared_mutex lock;
    std::unordered_map<key, const typeConverterBase*, keyHash> table;
};

typeConversionManager::typeConversionManager() : mImpl(new impl) {
    detail::addScalarConversions(*this);
    detail::addDateTimeConversions(*this);
}

typeConversionManager* typeConversionManager::instance() {
    // Created once, never destroyed: converters of unloading libraries remove themselves.
    static typeConversionManager* m = new typeConversionManager;
    return m;
}

// add and remove must not be called from inside a converter: they wait for the conversions in
// flight, that one among them.
void typeConversionManager::add(const typeConverterBase* c) {
    if (!c) return;
    std::unique_lock g(mImpl->lock);
    mImpl->table[{c->targetType(), c->sourceType()}] = c;
    gTableGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void typeConversionManager::remove(const typeConverterBase* c) {
    if (!c) return;
    std::unique_lock g(mImpl->lock);
    auto it = mImpl->table.find({c->targetType(), c->sourceType()});
    if (it != mImpl->table.end() && it->second == c) mImpl->table.erase(it);
    gTableGeneration.fetch_add(1, std::memory_order_acq_rel);
}

bool typeConversionManager::convert(const std::type_info& targetType, void* target,
                                    const std::type_info& sourceType, const void* source) const {
    // The converter runs under the shared lock: remove() waits for conversions in flight, so a
    // library's converter is never called after the library took it out at unload. A
    // converter that converts again on this thread is already inside the lock.
    std::shared_lock<std::shared_mutex> g(mImpl->lock, std::defer_lock);
    if (tLockDepth == 0) g.lock();
    struct depth {
        depth() { ++tLockDepth; }
        ~depth() { --tLockDepth; }
    } inside;

    // Typed reads of scripts ask for the same few pairs over and over; the table's key hashes
    // the type names, so each thread remembers its recent answers. The generation cannot move
    // while the lock is held, so a remembered converter is still in the table.
    const uint64_t generation = gTableGeneration.load(std::memory_order_acquire);
    recentConversion& slot = tRecent[recentSlot(targetType, sourceType)];
    const typeConverterBase* c = nullptr;
    if (slot.generation == generation && slot.to == &targetType && slot.from == &sourceType) {
        c = slot.converter;
    } else {
        auto it = mImpl->table.find({targetType, sourceType});
        if (it != mImpl->table.end()) c = it->second;
        slot = {&targetType, &sourceType, c, generation};
    }
    return c ? c->convert(target, source) : false;
}

} // namespace typeconvert

bool genericValue::sameType(const std::type_info& a, const std::type_info& b) {
    // Equal types have equal names, so a differing character settles it without the library's
    // string compare; most asks here are for a type the value does not hold.
    const char* x = a.name();
    const char* y = b.name();
    if (x != y) {
        while (*x && *x == *y) ++x, ++y;
        if (*x != *y) return false;
    }
    return a == b;
}

bool genericSet::setGenericValue(const scString& name, const qx::genericValue& value, bool inPlace) {
    if (const entry* e = lookup(name)) {
        auto& stored = const_cast<entry*>(e)->second;
        if (inPlace) *stored = value;
        else stored = makeShared<qx::genericValue>(value);
        return true;
    }
    mEntries.emplace_back(name, makeShared<qx::genericValue>(value));
    if (mIndex) mIndex->emplace(name, mEntries.size() - 1);
    else if (mEntries.size() > indexFrom) reindex();
    return true;
}

void genericSet::copyFrom(const genericSet& o) {
    std::vector<entry> copies;
    copies.reserve(o.mEntries.size());
    for (const entry& e : o.mEntries) copies.emplace_back(e.first, makeShared<qx::genericValue>(*e.second));
    mEntries = std::move(copies);
    reindex();
}

void genericSet::reindex() {
    mIndex.reset();
    if (mEntries.size() <= indexFrom) return;
    mIndex = std::make_unique<std::unordered_map<scString, size_t>>();
    for (size_t i = 0; i < mEntries.size(); ++i) mIndex->emplace(mEntries[i].first, i);
}

bool genericSet::erase(const scString& name) {
    const entry* e = lookup(name);
    if (!e) return false;
    const size_t at = static_cast<size_t>(e - mEntries.data());
    const size_t last = mEntries.size() - 1;
    if (mIndex) {
        mIndex->erase(name);
        if (at != last) (*mIndex)[mEntries[last].first] = at;
    }
    if (at != last) mEntries[at] = std::move(mEntries[last]);
    mEntries.pop_back();
    return true;
}

} // namespace qx
