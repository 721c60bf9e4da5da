// Observers: the host subscribes to a plug-in object's events.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>
#include "qx/qxUtilsApi.h"
#include "qx/refcount.h"

namespace qx {

// Event parameters are plain records that the sender casts to this type; the event number
// says which record it is.
class iEventParams {};

class iObservable;

class iObserver : public iRefObj {
public:
    virtual void onEvent(int32_t event, iObservable* sender, const char16_t* name, iEventParams* params) = 0;
};

// The observer slots of an object that fires events.
class iObservable : public iRefObj {
public:
    virtual void addObserver(iObserver* observer) = 0;
    virtual void removeObserver(iObserver* observer) = 0;
    virtual void removeAllObservers() = 0;
    virtual uint64_t countObservers() const = 0;
    ~iObservable() override = default;
};

// The observer lists. Counted observers are held with a reference until removed; raw ones
// are the caller's to keep alive. Firing walks a snapshot, so an observer may unsubscribe
// while it is called; an exception from an observer leaves fireEvent.
class QXUTILS_API observable {
public:
    observable() = default;
    observable(const observable&) = delete;
    observable& operator=(const observable&) = delete;
    virtual ~observable();

    void addObserver(iObserver* observer);
    void addRawObserver(iObserver* observer);
    // Takes the observer off either list.
    void removeObserver(iObserver* observer);
    void removeAllObservers();
    uint64_t countObservers() const;
    void fireEvent(int32_t event, iObservable* sender, const char16_t* name, iEventParams* params);

private:
    mutable std::mutex mLock;
    std::vector<refPtr<iObserver>> mCounted;
    std::vector<iObserver*> mRaw;
};

} // namespace qx
