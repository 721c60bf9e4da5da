// Counted objects and the pointers that hold them.
#pragma once
#include "qx/qxUtilsApi.h"
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include "qx/exception.h"

namespace qx {

// Objects derived from refObj carry their own count, and refPtr drives it: copying adds a
// reference, destruction gives one back, and the release that reaches zero runs destroy. sharedPtr
// and autoPtr wrap std::shared_ptr and std::unique_ptr instead and need no base class.
// Dereferencing an empty pointer of the three kinds goes to failPointerCheck, while get hands out
// the raw pointer unchecked. An object must stay with one kind, since each ends its life without
// knowing of the others.
QXUTILS_API int32_t interlockedIncrement(std::atomic<int32_t>& v);
QXUTILS_API int32_t interlockedDecrement(std::atomic<int32_t>& v);

// The reference-count slots of every object that crosses a module boundary.
class QXUTILS_API iRefCount {
public:
    virtual int32_t refCount() const = 0;
    virtual int32_t addRef() const = 0;
    virtual int32_t release() const = 0;
protected:
    virtual ~iRefCount() = default;
};

// The base is virtual so that a class deriving from both such an interface and refObj has a single
// iRefCount, which refObj's methods implement.
class iRefObj : public virtual iRefCount {};

// Intrusive count; the object deletes itself at zero.
class QXUTILS_API refObj : public virtual iRefCount {
public:
    int32_t refCount() const override { return mRefs.load(std::memory_order_acquire); }
    int32_t addRef() const override { return mRefs.fetch_add(1, std::memory_order_relaxed) + 1; }
    int32_t release() const override {
        // n comes from the value fetch_sub returned, so when several threads release at once just
        // one sees 0. acq_rel lets that thread see what the other holders wrote before it
        // destroys. After destroy only the local n may be used.
        int32_t n = mRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0) destroy();
        return n;
    }
    // Called by the last release; a module that counts its objects overrides it.
    virtual void destroy() const { delete this; }
protected:
    refObj() = default;
    // The count belongs to the object, not to its value: a copy starts at 0 however many hold the
    // source, and assignment keeps the target's count.
    refObj(const refObj&) : mRefs(0) {}
    refObj& operator=(const refObj&) { return *this; }
    ~refObj() override = default;
private:
    mutable std::atomic<int32_t> mRefs{0};
};

// Intrusive counted pointer; empty means "nothing". Access to an empty pointer fails the check.
template <class T>
class refPtr {
public:
    refPtr() = default;
    // A new object comes in at 0 and leaves at 1. The conversion is implicit, so a raw pointer
    // nobody holds yet, passed as a refPtr argument, can be destroyed when that temporary goes.
    refPtr(T* p) : mP(p) { if (mP) mP->addRef(); }
    refPtr(const refPtr& o) : mP(o.mP) { if (mP) mP->addRef(); }
    refPtr(refPtr&& o) noexcept : mP(std::exchange(o.mP, nullptr)) {}
    template <class U> refPtr(const refPtr<U>& o) : mP(o.get()) { if (mP) mP->addRef(); }
    ~refPtr() { if (mP) mP->release(); }
    // Taking o by value adds the new reference before o's destructor releases the old one:
    // self-assignment with one holder counts 1, 2, 1 and never reaches 0.
    refPtr& operator=(refPtr o) noexcept { std::swap(mP, o.mP); return *this; }

    T* get() const { return mP; }
    T* operator->() const { if (!mP) failPointerCheck("refPtr"); return mP; }
    T& operator*() const { if (!mP) failPointerCheck("refPtr"); return *mP; }
    bool isValid() const { return mP != nullptr; }
    explicit operator bool() const { return mP != nullptr; }
    void reset() { refPtr().swap(*this); }
    void swap(refPtr& o) noexcept { std::swap(mP, o.mP); }
    // Takes over a reference the caller already holds.
    static refPtr adopt(T* p) { refPtr r; r.mP = p; return r; }
    T* detach() { return std::exchange(mP, nullptr); }
    friend bool operator==(const refPtr& a, const refPtr& b) { return a.mP == b.mP; }
private:
    T* mP = nullptr;
};
template <class T> using const_refPtr = refPtr<const T>;

// Shared pointer with checked access; the counter lives in this library.
template <class T>
class sharedPtr {
public:
    sharedPtr() = default;
    explicit sharedPtr(T* p) : mP(p) {}
    sharedPtr(std::shared_ptr<T> p) : mP(std::move(p)) {}
    // Shares o's counter; building from o.get() would start a second one and delete the object
    // twice.
    template <class U> sharedPtr(const sharedPtr<U>& o) : mP(o.std()) {}

    T* get() const { return mP.get(); }
    T* operator->() const { if (!mP) failPointerCheck("sharedPtr"); return mP.get(); }
    T& operator*() const { if (!mP) failPointerCheck("sharedPtr"); return *mP; }
    bool isValid() const { return static_cast<bool>(mP); }
    explicit operator bool() const { return static_cast<bool>(mP); }
    void reset() { mP.reset(); }
    long useCount() const { return mP.use_count(); }
    const std::shared_ptr<T>& std() const { return mP; }
    friend bool operator==(const sharedPtr& a, const sharedPtr& b) { return a.mP == b.mP; }
private:
    std::shared_ptr<T> mP;
};
template <class T> using const_sharedPtr = sharedPtr<const T>;

template <class T, class... A>
sharedPtr<T> makeShared(A&&... a) { return sharedPtr<T>(std::make_shared<T>(std::forward<A>(a)...)); }

// Sole owner with checked access.
template <class T>
class autoPtr {
public:
    autoPtr() = default;
    explicit autoPtr(T* p) : mP(p) {}
    autoPtr(autoPtr&&) noexcept = default;
    autoPtr& operator=(autoPtr&&) noexcept = default;
    T* get() const { return mP.get(); }
    T* operator->() const { if (!mP) failPointerCheck("autoPtr"); return mP.get(); }
    T& operator*() const { if (!mP) failPointerCheck("autoPtr"); return *mP; }
    bool isValid() const { return static_cast<bool>(mP); }
    explicit operator bool() const { return static_cast<bool>(mP); }
    void reset(T* p = nullptr) { mP.reset(p); }
    T* release() { return mP.release(); }
private:
    std::unique_ptr<T> mP;
};

} // namespace qx
