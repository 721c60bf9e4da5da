// Typed variant values, the conversion registry behind typed reads, and named value sets.
#pragma once
#include "qx/qxUtilsApi.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <typeinfo>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>
#include "qx/refcount.h"
#include "qx/scString.h"

namespace qx {

// The script language's "long" and "ulong" are 32-bit types of their own, distinct from int and uint.
enum class long32 : int32_t {};
enum class ulong32 : uint32_t {};

namespace typeconvert {

class QXUTILS_API typeConverterBase {
public:
    virtual ~typeConverterBase() = default;
    virtual const std::type_info& sourceType() const = 0;
    virtual const std::type_info& targetType() const = 0;
    virtual bool convert(void* target, const void* source) const = 0;
};

// A conversion from S to T through a stored function; no function converts nothing.
template <class S, class T>
class typeConverter : public typeConverterBase {
public:
    using function = bool (*)(T& target, const S& source);
    explicit typeConverter(function f) : mFn(f) {}
    const std::type_info& sourceType() const override { return typeid(S); }
    const std::type_info& targetType() const override { return typeid(T); }
    bool convert(void* target, const void* source) const override {
        return mFn ? mFn(*static_cast<T*>(target), *static_cast<const S*>(source)) : false;
    }
private:
    function mFn;
};

// Process-wide registry of conversions, keyed by (source type, target type).
class QXUTILS_API typeConversionManager {
public:
    static typeConversionManager* instance();
    // The converter stays owned by the caller; a later add for the same pair wins.
    void add(const typeConverterBase* converter);
    void remove(const typeConverterBase* converter);
    bool convert(const std::type_info& targetType, void* target,
                 const std::type_info& sourceType, const void* source) const;
    template <class T, class S>
    bool convert(T& target, const S& source) const {
        return convert(typeid(T), &target, typeid(S), &source);
    }
private:
    typeConversionManager();
    struct impl;
    impl* mImpl;
};

} // namespace typeconvert

class QXUTILS_API valueHolderBase {
public:
    virtual ~valueHolderBase() = default;
    virtual valueHolderBase* clone() const = 0;
    // Copies or moves the holder into raw storage of a value's inline buffer.
    virtual valueHolderBase* cloneInto(void* storage) const = 0;
    virtual valueHolderBase* moveInto(void* storage) noexcept = 0;
    // Takes the value of a holder of the same type in place, when that cannot fail halfway;
    // false leaves this holder as it was.
    virtual bool assignFrom(const valueHolderBase& same) noexcept = 0;
    virtual const std::type_info& type() const = 0;
    virtual const void* data() const = 0;
    virtual void* data() = 0;
};

template <class T>
class valueHolder final : public valueHolderBase {
public:
    explicit valueHolder(const T& v) : mValue(v) {}
    explicit valueHolder(T&& v) : mValue(std::move(v)) {}
    valueHolderBase* clone() const override { return new valueHolder(mValue); }
    valueHolderBase* cloneInto(void* storage) const override { return new (storage) valueHolder(mValue); }
    valueHolderBase* moveInto(void* storage) noexcept override {
        if constexpr (std::is_nothrow_move_constructible_v<T>) return new (storage) valueHolder(std::move(mValue));
        else return nullptr; // never stored inline
    }
    bool assignFrom(const valueHolderBase& same) noexcept override {
        if constexpr (std::is_trivially_copyable_v<T> && std::is_copy_assignable_v<T>) {
            mValue = static_cast<const valueHolder&>(same).mValue;
            return true;
        } else {
            return false;
        }
    }
    const std::type_info& type() const override { return typeid(T); }
    const void* data() const override { return &mValue; }
    void* data() override { return &mValue; }
    T mValue;
};

// Empty, or one typed value in a holder; a copy clones the holder. Small values (numbers,
// dates, strings) live in an inline buffer, so script arithmetic does not allocate.
class QXUTILS_API genericValue {
    static constexpr size_t inlineSize = 40;
    template <class D>
    static constexpr bool fitsInline = sizeof(valueHolder<D>) <= inlineSize &&
                                       alignof(valueHolder<D>) <= alignof(std::max_align_t) &&
                                       std::is_nothrow_move_constructible_v<D>;

public:
    genericValue() = default;
    template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, genericValue>>>
    explicit genericValue(T&& v) { emplace(std::forward<T>(v)); }
    genericValue(const genericValue& o) { copyFrom(o); }
    genericValue(genericValue&& o) noexcept { moveFrom(o); }
    genericValue& operator=(const genericValue& o) {
        if (this == &o) return *this;
        // An empty target stays empty if the copy throws, so it can take the copy directly.
        if (!mHolder) { copyFrom(o); return *this; }
        // A plain value of the same type is copied over the old one.
        if (mType == o.mType && o.mHolder && mHolder->assignFrom(*o.mHolder)) return *this;
        genericValue t(o);
        clear();
        moveFrom(t);
        return *this;
    }
    genericValue& operator=(genericValue&& o) noexcept {
        if (this != &o) { clear(); moveFrom(o); }
        return *this;
    }
    ~genericValue() { clear(); }

    bool isEmpty() const { return mHolder == nullptr; }
    const std::type_info& type() const { return mType ? *mType : typeid(void); }
    template <class T> bool is() const {
        if (mType == &typeid(T)) return true;
        return mType && sameType(*mType, typeid(T));
    }
    template <class T> const T* ptr() const {
        return is<T>() ? &static_cast<const valueHolder<T>*>(mHolder)->mValue : nullptr;
    }
    template <class T> T* ptr() {
        return is<T>() ? &static_cast<valueHolder<T>*>(mHolder)->mValue : nullptr;
    }
    const void* data() const { return mHolder ? mHolder->data() : nullptr; }

    // Typed read: false when empty or not convertible; out is written only on success.
    template <class T> bool getValue(T& out) const {
        if (!mHolder) return false;
        if (const T* p = ptr<T>()) { out = *p; return true; }
        T tmp{};
        if (!typeconvert::typeConversionManager::instance()->convert(typeid(T), &tmp, *mType, mHolder->data()))
            return false;
        out = std::move(tmp);
        return true;
    }

    // Typed write. With newHolder, or when empty, the value takes v's type. Otherwise the held
    // type stays and v is converted into it; the answer says whether that worked.
    template <class T> bool setValue(const T& v, bool newHolder = false) {
        if (newHolder || !mHolder) { set(v); return true; }
        if (T* p = ptr<T>()) { *p = v; return true; }
        return typeconvert::typeConversionManager::instance()->convert(*mType, mHolder->data(), typeid(T), &v);
    }
    template <class T> void set(T&& v) {
        using D = std::decay_t<T>;
        if (!mHolder) { emplace(std::forward<T>(v)); return; }  // a throwing copy leaves it empty
        if (D* p = ptr<D>()) { *p = std::forward<T>(v); return; }
        genericValue t;
        t.emplace(std::forward<T>(v));
        clear();
        moveFrom(t);
    }
    void clear() {
        if (!mHolder) return;
        if (isInline()) mHolder->~valueHolderBase();
        else delete mHolder;
        mHolder = nullptr;
        mType = nullptr;
    }
    void swap(genericValue& o) noexcept {
        genericValue t(std::move(o));
        o = std::move(*this);
        *this = std::move(t);
    }

private:
    // type_info equality past the address test, which mostly decides; kept out of line.
    static bool sameType(const std::type_info& a, const std::type_info& b);
    bool isInline() const { return static_cast<const void*>(mHolder) == static_cast<const void*>(mBuf); }
    template <class T> void emplace(T&& v) {
        using D = std::decay_t<T>;
        if constexpr (fitsInline<D>) mHolder = new (mBuf) valueHolder<D>(std::forward<T>(v));
        else mHolder = new valueHolder<D>(std::forward<T>(v));
        mType = &typeid(D);
    }
    void copyFrom(const genericValue& o) {
        if (!o.mHolder) return;
        mHolder = o.isInline() ? o.mHolder->cloneInto(mBuf) : o.mHolder->clone();
        mType = o.mType;
    }
    void moveFrom(genericValue& o) noexcept {
        if (!o.mHolder) return;
        if (o.isInline()) {
            mHolder = o.mHolder->moveInto(mBuf);
            o.mHolder->~valueHolderBase();
        } else {
            mHolder = o.mHolder;
        }
        mType = o.mType;
        o.mHolder = nullptr;
        o.mType = nullptr;
    }

    valueHolderBase* mHolder = nullptr;
    const std::type_info* mType = nullptr;
    alignas(std::max_align_t) unsigned char mBuf[inlineSize];
};

using genericArray = std::vector<genericValue>;

// Names to shared values. Shared, so a holder of an entry's address keeps the value alive.
// Sets are mostly small (a block's variables, a run's parameters): entries sit in a vector
// searched by name identity, with a hash index once the set grows.
class QXUTILS_API genericSet {
public:
    genericSet() = default;
    // A copy holds copies of the values, not the same values.
    genericSet(const genericSet& o) { copyFrom(o); }
    genericSet(genericSet&&) noexcept = default;
    genericSet& operator=(const genericSet& o) {
        if (this != &o) copyFrom(o);
        return *this;
    }
    genericSet& operator=(genericSet&&) noexcept = default;

    using entry = std::pair<scString, sharedPtr<qx::genericValue>>;

    // Adds or replaces. inPlace: an existing entry takes the value in its own storage,
    // so pointers handed out earlier see the change; otherwise the entry gets a fresh value.
    bool setGenericValue(const scString& name, const qx::genericValue& value, bool inPlace = true);
    // Shares the stored value; empty when missing.
    sharedPtr<qx::genericValue> genericValue(const scString& name) const {
        const entry* e = lookup(name);
        return e ? e->second : sharedPtr<qx::genericValue>();
    }
    const qx::genericValue* find(const scString& name) const {
        const entry* e = lookup(name);
        return e ? e->second.get() : nullptr;
    }
    qx::genericValue* find(const scString& name) {
        const entry* e = lookup(name);
        return e ? e->second.get() : nullptr;
    }
    bool erase(const scString& name);
    bool contains(const scString& name) const { return lookup(name) != nullptr; }
    size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }
    void clear() { mEntries.clear(); mIndex.reset(); }
    auto begin() const { return mEntries.begin(); }
    auto end() const { return mEntries.end(); }

private:
    static constexpr size_t indexFrom = 16;
    void reindex();
    void copyFrom(const genericSet& o);
    const entry* lookup(const scString& name) const {
        if (!mIndex) {
            for (const entry& e : mEntries)
                if (e.first == name) return &e;
            return nullptr;
        }
        auto it = mIndex->find(name);
        return it == mIndex->end() ? nullptr : &mEntries[it->second];
    }
    std::vector<entry> mEntries;
    std::unique_ptr<std::unordered_map<scString, size_t>> mIndex; // only for large sets
};

} // namespace qx
