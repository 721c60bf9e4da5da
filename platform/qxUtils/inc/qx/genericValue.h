// Typed variant values, the conversion registry behind typed reads, and named value sets.
#pragma once
#include <cstdint>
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

class typeConverterBase {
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
class typeConversionManager {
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

class valueHolderBase {
public:
    virtual ~valueHolderBase() = default;
    virtual valueHolderBase* clone() const = 0;
    virtual const std::type_info& type() const = 0;
    virtual const void* data() const = 0;
};

template <class T>
class valueHolder final : public valueHolderBase {
public:
    explicit valueHolder(const T& v) : mValue(v) {}
    explicit valueHolder(T&& v) : mValue(std::move(v)) {}
    valueHolderBase* clone() const override { return new valueHolder(mValue); }
    const std::type_info& type() const override { return typeid(T); }
    const void* data() const override { return &mValue; }
    T mValue;
};

// Empty, or one typed value in a holder; a copy clones the holder.
class genericValue {
public:
    genericValue() = default;
    template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, genericValue>>>
    explicit genericValue(T&& v) : mHolder(new valueHolder<std::decay_t<T>>(std::forward<T>(v))) {}
    genericValue(const genericValue& o) : mHolder(o.mHolder ? o.mHolder->clone() : nullptr) {}
    genericValue(genericValue&& o) noexcept : mHolder(std::exchange(o.mHolder, nullptr)) {}
    genericValue& operator=(const genericValue& o) {
        if (this != &o) { genericValue t(o); swap(t); }
        return *this;
    }
    genericValue& operator=(genericValue&& o) noexcept { genericValue t(std::move(o)); swap(t); return *this; }
    ~genericValue() { delete mHolder; }

    bool isEmpty() const { return mHolder == nullptr; }
    const std::type_info& type() const { return mHolder ? mHolder->type() : typeid(void); }
    template <class T> bool is() const { return mHolder && mHolder->type() == typeid(T); }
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
        if (!typeconvert::typeConversionManager::instance()->convert(typeid(T), &tmp, mHolder->type(), mHolder->data()))
            return false;
        out = std::move(tmp);
        return true;
    }

    // Typed write. With newHolder, or when empty, the value takes v's type. Otherwise the held
    // type stays and v is converted into it; the answer says whether that worked.
    template <class T> bool setValue(const T& v, bool newHolder = false) {
        if (newHolder || !mHolder) { set(v); return true; }
        if (T* p = ptr<T>()) { *p = v; return true; }
        return typeconvert::typeConversionManager::instance()->convert(
            mHolder->type(), const_cast<void*>(mHolder->data()), typeid(T), &v);
    }
    template <class T> void set(T&& v) {
        using D = std::decay_t<T>;
        if (D* p = ptr<D>()) { *p = std::forward<T>(v); return; }
        valueHolderBase* h = new valueHolder<D>(std::forward<T>(v));
        delete std::exchange(mHolder, h);
    }
    void clear() { delete std::exchange(mHolder, nullptr); }
    void swap(genericValue& o) noexcept { std::swap(mHolder, o.mHolder); }

private:
    valueHolderBase* mHolder = nullptr;
};

using genericArray = std::vector<genericValue>;

// Names to shared values. Shared, so a holder of an entry's address keeps the value alive.
class genericSet {
public:
    // Adds or replaces. inPlace: an existing entry takes the value in its own storage,
    // so pointers handed out earlier see the change; otherwise the entry gets a fresh value.
    bool setGenericValue(const scString& name, const qx::genericValue& value, bool inPlace = true);
    // Shares the stored value; empty when missing.
    sharedPtr<qx::genericValue> genericValue(const scString& name) const;
    const qx::genericValue* find(const scString& name) const;
    qx::genericValue* find(const scString& name);
    bool erase(const scString& name);
    bool contains(const scString& name) const { return mValues.count(name) != 0; }
    size_t size() const { return mValues.size(); }
    bool empty() const { return mValues.empty(); }
    void clear() { mValues.clear(); }
    auto begin() const { return mValues.begin(); }
    auto end() const { return mValues.end(); }
private:
    std::unordered_map<scString, sharedPtr<qx::genericValue>> mValues;
};

} // namespace qx
