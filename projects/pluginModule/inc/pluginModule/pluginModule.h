// The module side of the plug-in binding, the same in every plug-in: the count of the module's
// live objects, the factory behind the exported creator, and the two exports.
//
//   class myLoader : public qxdental::iPartLoader, public qx::refObj {
//       pluginModule::counted mCounted;
//   };
//   CALVORA_PLUGIN_EXPORTS(createLoader, qxdental::iPartLoader, myLoader)
#pragma once
#include <atomic>
#include <cstdint>

namespace pluginModule {

// Live plug-in objects of this module. Hidden, so each plug-in library has its own count.
__attribute__((visibility("hidden"))) inline std::atomic<int32_t> liveObjects{0};

// A member of every plug-in object: counts it for its whole life. The host may release an
// object on another thread than the one that made it.
class counted {
public:
    counted() noexcept { liveObjects.fetch_add(1); }
    ~counted() { liveObjects.fetch_sub(1); }
    counted(const counted&) = delete;
    counted& operator=(const counted&) = delete;
};

inline bool canUnload() { return liveObjects.load() == 0; }

// The exported creator: one new object with one reference, which the host owns. An allocation
// failure leaves as std::bad_alloc and writes nothing.
template <class T, class Interface>
void createPlugin(Interface** out) {
    if (!out) return;
    T* object = new T();
    *out = object;
    object->addRef();
}

} // namespace pluginModule

// The two exports the host looks up by name: canUnload and the creator `factory`, which makes
// a T and hands it out as an Interface.
#define CALVORA_PLUGIN_EXPORTS(factory, Interface, T)                                                       \
    extern "C" __attribute__((visibility("default"))) bool canUnload() { return ::pluginModule::canUnload(); } \
    extern "C" __attribute__((visibility("default"))) void factory(Interface** out) {                         \
        ::pluginModule::createPlugin<T, Interface>(out);                                                      \
    }
