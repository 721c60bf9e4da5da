#include "qx/genericValue.h"
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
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

size_t recentSlot(const std::type_info& to, const std::type_info& from) {
    const auto a = reinterpret_cast<uintptr_t>(&to), b = reinterpret_cast<uintptr_t>(&from);
    return ((a >> 4) ^ (b >> 3) ^ (b >> 7)) % recentCount;
}

// Conversions run without a lock. Each thread announces the table generation it works with
// in a mark of its own while it converts; remove() waits until no thread works with a table
// older than its change, so a converter taken out is never called once remove() returns.
struct threadMark {
    std::atomic<uint64_t> busy{0};  // the generation in use; 0: not converting
    std::atomic<bool> taken{true};
    threadMark* next = nullptr;
};
// Every mark ever made; a thread that ends gives its mark back for the next one.
std::atomic<threadMark*> gMarks{nullptr};

thread_local threadMark* tMark = nullptr;
thread_local bool tMarkGone = false;  // this thread is ending and gave its mark back
// Conversions this thread is inside of (a converter may convert its parts).
thread_local int tDepth = 0;

threadMark* takeMark() {
    for (threadMark* m = gMarks.load(std::memory_order_acquire); m; m = m->next) {
        bool isFree = false;
        if (!m->taken.load(std::memory_order_relaxed) &&
            m->taken.compare_exchange_strong(isFree, true, std::memory_order_acquire))
            return m;
    }
    auto* m = new threadMark;  // kept for the process, in the list
    m->next = gMarks.load(std::memory_order_relaxed);
    while (!gMarks.compare_exchange_weak(m->next, m, std::memory_order_release, std::memory_order_relaxed)) {
    }
    return m;
}

struct markReturn {
    bool armed = false;
    ~markReturn() {
        if (!armed || !tMark) return;
        tMarkGone = true;
        tMark->busy.store(0, std::memory_order_release);
        tMark->taken.store(false, std::memory_order_release);
        tMark = nullptr;
    }
};
thread_local markReturn tMarkReturn;

threadMark* ownMark() {
    if (!tMark && !tMarkGone) {
        tMark = takeMark();
        tMarkReturn.armed = true;  // gives the mark back when the thread ends
    }
    return tMark;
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
    // Guards the table; held by conversions only on a thread that is ending (no mark).
    mutable std::mutex lock;
    std::unordered_map<key, const typeConverterBase*, keyHash> table;

    const typeConverterBase* find(const std::type_info& to, const std::type_info& from) const {
        auto it = table.find({to, from});
        return it == table.end() ? nullptr : it->second;
    }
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

// add and remove must not be called from inside a converter: remove waits for the conversions
// in flight on other threads.
void typeConversionManager::add(const typeConverterBase* c) {
    if (!c) return;
    std::lock_guard g(mImpl->lock);
    mImpl->table[{c->targetType(), c->sourceType()}] = c;
    gTableGeneration.fetch_add(1);
}

void typeConversionManager::remove(const typeConverterBase* c) {
    if (!c) return;
    uint64_t changed = 0;
    {
        std::lock_guard g(mImpl->lock);
        auto it = mImpl->table.find({c->targetType(), c->sourceType()});
        if (it != mImpl->table.end() && it->second == c) mImpl->table.erase(it);
        changed = gTableGeneration.fetch_add(1) + 1;
    }
    // A thread that announced an older table may still hold c; wait until it is done.
    for (threadMark* m = gMarks.load(std::memory_order_acquire); m; m = m->next) {
        if (m == tMark) continue;
        for (;;) {
            const uint64_t busy = m->busy.load();
            if (busy == 0 || busy >= changed) break;
            std::this_thread::yield();
        }
    }
}

bool typeConversionManager::convert(const std::type_info& targetType, void* target,
                                    const std::type_info& sourceType, const void* source) const {
    threadMark* const mark = tDepth ? tMark : ownMark();
    if (!mark) {
        // A thread past its end: the lock keeps remove() out while the converter runs.
        std::unique_lock g(mImpl->lock, std::defer_lock);
        if (tDepth == 0) g.lock();
        ++tDepth;
        struct leave {
            ~leave() { --tDepth; }
        } inside;
        const typeConverterBase* c = mImpl->find(targetType, sourceType);
        return c ? c->convert(target, source) : false;
    }

    uint64_t generation = 0;
    if (tDepth == 0) {
        // Announce, then check that the table did not change meanwhile: a remove() that
        // missed the announcement has then changed the generation, and the loop takes it up.
        generation = gTableGeneration.load();
        for (;;) {
            mark->busy.store(generation);
            const uint64_t now = gTableGeneration.load();
            if (now == generation) break;
            generation = now;
        }
    } else {
        generation = mark->busy.load(std::memory_order_relaxed);
    }
    ++tDepth;
    struct leave {
        threadMark* m;
        ~leave() {
            if (--tDepth == 0) m->busy.store(0, std::memory_order_release);
        }
    } inside{mark};

    // Typed reads of scripts ask for the same few pairs over and over; each thread remembers
    // its recent answers for the generation it announced.
    recentConversion& slot = tRecent[recentSlot(targetType, sourceType)];
    const typeConverterBase* c = nullptr;
    if (slot.generation == generation && slot.to == &targetType && slot.from == &sourceType) {
        c = slot.converter;
    } else {
        {
            std::lock_guard g(mImpl->lock);
            c = mImpl->find(targetType, sourceType);
        }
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
