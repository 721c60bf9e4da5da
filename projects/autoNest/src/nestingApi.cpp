#include "nestingApi.h"
#include <atomic>
#include <new>

namespace qxdental {

namespace {
// The host may release an object on another thread than the one that made it.
std::atomic<int32_t> gLiveObjects{0};
} // namespace

int32_t nestingApi::liveObjects() { return gLiveObjects.load(); }
void nestingApi::countCreated() { gLiveObjects.fetch_add(1); }
void nestingApi::countDestroyed() { gLiveObjects.fetch_sub(1); }

void nestingApi::destroy() const
{
    delete this;
    countDestroyed();
}

void nestingApi::fire(int32_t event, qx::iEventParams* params)
{
    try {
        fireEvent(event, this, nullptr, params);
    } catch (...) {
        // An observer's failure is its own; the sender goes on.
    }
}

void nestingApi::fireMessageEvent(const char16_t* text)
{
    eventParams201 p;
    p.text = text;
    fire(kEventMessage, &p);
}

void nestingApi::fireEvent202(double first, double second, int32_t value)
{
    eventParams202 p;
    p.first = first;
    p.second = second;
    p.value = value;
    fire(kEventValues, &p);
}

void nestingApi::fireEvent200(int32_t value)
{
    eventParams200 p;
    p.value = value;
    fire(kEventNumber, &p);
}

} // namespace qxdental

extern "C" {

__attribute__((visibility("default"))) bool canUnload() { return qxdental::nestingApi::liveObjects() == 0; }

__attribute__((visibility("default"))) void createInterface(qxdental::iAutonesting** out)
{
    if (!out) return;
    // Counted before the object exists, so canUnload never answers true while one lives.
    qxdental::nestingApi::countCreated();
    qxdental::nestingApi* api;
    try {
        api = new qxdental::nestingApi();
    } catch (...) {
        qxdental::nestingApi::countDestroyed();
        throw;
    }
    api->addRef();
    *out = api;
}

} // extern "C"
