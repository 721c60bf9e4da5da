/*
 * Wraps each kind of notification in its own parameter object and sends it to the observers
 * through fire, which swallows exceptions so that a sender never has to handle them.
 */
#include "nestingApi.h"

namespace qxdental {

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
    // Lives on the stack, so the pointer handed to observers is valid only during the call.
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

CALVORA_PLUGIN_EXPORTS(createInterface, qxdental::iAutonesting, qxdental::nestingApi)
