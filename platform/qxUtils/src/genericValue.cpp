#include "qx/genericValue.h"
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include "convertInternal.h"

namespace qx {
namespace typeconvert {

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

void typeConversionManager::add(const typeConverterBase* c) {
    if (!c) return;
    std::unique_lock g(mImpl->lock);
    mImpl->table[{c->targetType(), c->sourceType()}] = c;
}

void typeConversionManager::remove(const typeConverterBase* c) {
    if (!c) return;
    std::unique_lock g(mImpl->lock);
    auto it = mImpl->table.find({c->targetType(), c->sourceType()});
    if (it != mImpl->table.end() && it->second == c) mImpl->table.erase(it);
}

bool typeConversionManager::convert(const std::type_info& targetType, void* target,
                                    const std::type_info& sourceType, const void* source) const {
    const typeConverterBase* c = nullptr;
    {
        std::shared_lock g(mImpl->lock);
        auto it = mImpl->table.find({targetType, sourceType});
        if (it == mImpl->table.end()) return false;
        c = it->second;
    }
    return c->convert(target, source);
}

} // namespace typeconvert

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
