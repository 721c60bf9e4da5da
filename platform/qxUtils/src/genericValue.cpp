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
    auto it = mValues.find(name);
    if (it == mValues.end()) {
        mValues.emplace(name, makeShared<qx::genericValue>(value));
    } else if (inPlace) {
        *it->second = value;
    } else {
        it->second = makeShared<qx::genericValue>(value);
    }
    return true;
}

sharedPtr<qx::genericValue> genericSet::genericValue(const scString& name) const {
    auto it = mValues.find(name);
    return it == mValues.end() ? sharedPtr<qx::genericValue>() : it->second;
}

const qx::genericValue* genericSet::find(const scString& name) const {
    auto it = mValues.find(name);
    return it == mValues.end() ? nullptr : it->second.get();
}
qx::genericValue* genericSet::find(const scString& name) {
    auto it = mValues.find(name);
    return it == mValues.end() ? nullptr : it->second.get();
}

bool genericSet::erase(const scString& name) { return mValues.erase(name) != 0; }

} // namespace qx
