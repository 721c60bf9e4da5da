// The module side of a plug-in: the count of live objects and the two exports' bodies.
#pragma once
#include <atomic>
#include <cstdint>
#include "qxDental/iCalculationOutput.h"

namespace ncout {

// Live plug-in objects of this module (each plug-in links its own copy of this library).
int32_t liveObjects();

// A member of every plug-in object: counts it for its whole life.
class moduleObject {
public:
    moduleObject();
    ~moduleObject();
    moduleObject(const moduleObject&) = delete;
    moduleObject& operator=(const moduleObject&) = delete;
};

// createInterface: one new object with one reference for the host. An allocation failure
// leaves as std::bad_alloc and writes nothing.
template <class T>
void createPlugin(qxdental::iCalculationOutput** out) {
    if (!out) return;
    T* object = new T();
    *out = object;
    object->addRef();
}

} // namespace ncout
