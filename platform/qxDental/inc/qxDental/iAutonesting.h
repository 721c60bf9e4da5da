// The host's nesting plug-in interface; the host and the plug-in share this declaration.
#pragma once
#include <cstdint>
#include <vector>
#include "qx/observer.h"
#include "qx/string.h"

namespace qxdental {

class blankModel;
class nestedPart;

// Slots in declaration order after the counted-object and observer slots.
class iAutonesting : public qx::iObservable {
public:
    ~iAutonesting() override = default;
    virtual int32_t interfaceVersion() const = 0;
    virtual qx::string moduleName() const = 0;
    virtual qx::string shortName() const = 0;
    virtual bool isAvailable() const = 0;
    virtual qx::refPtr<qx::iRefObj> sharedObject() const = 0;
    virtual bool nest(qx::refPtr<blankModel> model, const std::vector<qx::refPtr<nestedPart>>& parts) = 0;
    virtual bool capabilityA() const = 0;
    virtual bool capabilityB() const = 0;
    virtual void postMessage(const char16_t* text) = 0;
    virtual void fireMessageEvent(const char16_t* text) = 0;
    virtual void fireEvent202(double first, double second, int32_t value) = 0;
    virtual void fireEvent200(int32_t value) = 0;
    virtual void disposeResult(std::vector<qx::refPtr<qx::iRefObj>> list, qx::refPtr<qx::iRefObj> object,
                               qx::string text) = 0;
};

// The events and their parameter records (plain, on the sender's stack while it fires).
enum : int32_t { kEventNumber = 200, kEventMessage = 201, kEventValues = 202 };

struct eventParams200 : qx::iEventParams {
    int32_t kind = 1;
    int32_t value = 0;
};
struct eventParams201 : qx::iEventParams {
    int32_t kind = 2;
    const char16_t* text = nullptr;  // valid only while the event is fired
};
struct eventParams202 : qx::iEventParams {
    int32_t kind = 2;
    double first = 0;
    double second = 0;
    int32_t value = 0;
};
static_assert(sizeof(eventParams200) == 8 && offsetof(eventParams200, value) == 4);
static_assert(offsetof(eventParams201, text) == 8 && sizeof(eventParams201) == 16);
static_assert(offsetof(eventParams202, first) == 8 && offsetof(eventParams202, second) == 16);
static_assert(offsetof(eventParams202, value) == 24);

// The plug-in's exports.
using canUnloadFunction = bool (*)();
using createInterfaceFunction = void (*)(iAutonesting** out);

} // namespace qxdental
