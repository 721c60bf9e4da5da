#include "qx/observer.h"
#include <algorithm>

namespace qx {

namespace {

// The firings under way on this thread, innermost first. An observer may let go of the object
// that fires (its last reference): from then on that firing no longer asks the object's lists.
struct firing {
    const observable* source;
    bool gone;
    firing* outer;
};
thread_local firing* tFiring = nullptr;

struct firingScope {
    firing f;
    explicit firingScope(const observable* source) : f{source, false, tFiring} { tFiring = &f; }
    ~firingScope() { tFiring = f.outer; }
    firingScope(const firingScope&) = delete;
    firingScope& operator=(const firingScope&) = delete;
};

} // namespace

observable::~observable()
{
    for (firing* f = tFiring; f; f = f->outer)
        if (f->source == this) f->gone = true;
    removeAllObservers();
}

void observable::addObserver(iObserver* observer)
{
    if (!observer) return;
    std::lock_guard<std::mutex> g(mLock);
    mCounted.emplace_back(observer);
}

void observable::addRawObserver(iObserver* observer)
{
    if (!observer) return;
    std::lock_guard<std::mutex> g(mLock);
    mRaw.push_back(observer);
}

void observable::removeObserver(iObserver* observer)
{
    refPtr<iObserver> keep; // released after the lock
    std::lock_guard<std::mutex> g(mLock);
    auto c = std::find_if(mCounted.begin(), mCounted.end(), [&](const refPtr<iObserver>& o) { return o.get() == observer; });
    if (c != mCounted.end()) {
        keep = std::move(*c);
        mCounted.erase(c);
        return;
    }
    auto r = std::find(mRaw.begin(), mRaw.end(), observer);
    if (r != mRaw.end()) mRaw.erase(r);
}

void observable::removeAllObservers()
{
    std::vector<refPtr<iObserver>> keep;
    {
        std::lock_guard<std::mutex> g(mLock);
        keep.swap(mCounted);
        mRaw.clear();
    }
}

uint64_t observable::countObservers() const
{
    std::lock_guard<std::mutex> g(mLock);
    return mCounted.size() + mRaw.size();
}

void observable::fireEvent(int32_t event, iObservable* sender, const char16_t* name, iEventParams* params)
{
    std::vector<refPtr<iObserver>> counted;
    std::vector<iObserver*> raw;
    {
        std::lock_guard<std::mutex> g(mLock);
        counted = mCounted;
        raw = mRaw;
    }
    // One that an earlier observer of this firing took off is not called any more: a raw one
    // may already be gone once removeObserver has returned.
    const firingScope scope(this);
    auto listed = [&](const auto& list, const iObserver* observer) {
        if (scope.f.gone) return true;
        std::lock_guard<std::mutex> g(mLock);
        return std::any_of(list.begin(), list.end(), [&](const auto& o) { return &*o == observer; });
    };
    for (const auto& o : counted) {
        if (listed(mCounted, o.get())) o->onEvent(event, sender, name, params);
    }
    for (iObserver* o : raw) {
        if (listed(mRaw, o)) o->onEvent(event, sender, name, params);
    }
}

} // namespace qx
