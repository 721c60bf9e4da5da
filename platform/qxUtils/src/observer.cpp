#include "qx/observer.h"
#include <algorithm>

namespace qx {

observable::~observable() { removeAllObservers(); }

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
    for (const auto& o : counted) o->onEvent(event, sender, name, params);
    for (iObserver* o : raw) o->onEvent(event, sender, name, params);
}

} // namespace qx
