// A plug-in: a library with the two exports `canUnload` and a factory that creates its object.
#pragma once
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>
#include "library.h"
#include "qx/refcount.h"

namespace calvora {

// What a command takes: the kind's name for messages and the interface version it speaks
// (0: an interface without a version).
struct pluginKind {
    const char* name = "plug-in";
    int version = 0;
};

// The object a factory created, whatever it is: the part of it that is an `wanted`, or null.
// A factory of another kind of plug-in fills the pointer with an object of its own interface;
// the run-time type says which before any call is made through the wrong interface.
void* objectAs(void* created, const std::type_info& wanted);
// The run-time type name of a created object, for messages.
std::string typeNameOf(void* created);

// Interface: the plug-in's object as the host sees it, with refCount/addRef/release.
// The factory's name differs by kind of plug-in ("createInterface", "createLoader").
template <class Interface>
class plugin {
public:
    plugin(const std::string& file, const char* factoryName, pluginKind kind = {})
        : mLib(std::make_unique<flatLibrary>(file)),
          mFile(file),
          mFactoryName(factoryName),
          mKind(kind),
          mCanUnload(mLib->function<bool (*)()>("canUnload")),
          mFactory(mLib->function<void (*)(Interface**)>(factoryName)) {}

    ~plugin() {
        // Unloading under a live object would pull its code away; so would unloading while an
        // error is on its way to a handler: its class may be the plug-in's.
        if (mLib && (std::uncaught_exceptions() > mUncaught || !mCanUnload())) mLib->keepLoaded();
    }
    plugin(const plugin&) = delete;
    plugin& operator=(const plugin&) = delete;

    const std::string& file() const { return mFile; }
    bool canUnload() const { return loaded().mCanUnload(); }

    // One new object; the host owns its single reference.
    qx::refPtr<Interface> create() {
        loaded();
        Interface* object = nullptr;
        mFactory(&object);
        if (!object) throw loadError(file(), ": " + mFactoryName + " created no object");
        checkKind(object);
        const int refs = object->refCount();
        if (refs != 1) {
            // Leave it alone: releasing an object whose count is wrong may free it twice.
            throw loadError(file(), ": " + mFactoryName + " returned an object with " + std::to_string(refs) +
                            " references, not 1");
        }
        qx::refPtr<Interface> owned = qx::refPtr<Interface>::adopt(object);
        if (mCanUnload()) throw loadError(file(), ": canUnload is true while an object is alive");
        return owned;
    }

    // Gives back the host's reference, which must have been the last one.
    void release(qx::refPtr<Interface>& object) {
        Interface* p = object.detach();
        if (!p) return;
        const int left = p->release();
        if (left != 0)
            throw loadError(file(), ": the object still has " + std::to_string(left) +
                            " references after the host released its own");
    }

    // Closes the library now; fails, keeping it loaded, while an object of it is alive.
    void unload() {
        if (!loaded().mCanUnload()) throw loadError(file(), ": canUnload is false, an object of it is still alive");
        mLib.reset();
    }

private:
    // The object must be an Interface of the kind's version; any other is given back and refused.
    void checkKind(Interface*& object) const {
        void* raw = object;
        void* mine = objectAs(raw, typeid(Interface));
        if (!mine) {
            const std::string what = typeNameOf(raw);
            // Every plug-in object is counted: the host's reference goes back through that base.
            if (void* counted = objectAs(raw, typeid(qx::iRefCount))) static_cast<qx::iRefCount*>(counted)->release();
            throw loadError(file(), std::string(" is not ") + mKind.name + ": its object is a " + what);
        }
        object = static_cast<Interface*>(mine);
        if constexpr (requires { object->interfaceVersion(); }) {
            const int version = object->interfaceVersion();
            if (mKind.version != 0 && version != mKind.version) {
                object->release();
                throw loadError(file(), std::string(" is ") + mKind.name + " of interface version " + std::to_string(version) +
                                ", not " + std::to_string(mKind.version));
            }
        }
    }

    const plugin& loaded() const {
        if (!mLib) throw loadError(mFile, " was unloaded");
        return *this;
    }

    std::unique_ptr<flatLibrary> mLib;
    std::string mFile;
    std::string mFactoryName;
    pluginKind mKind;
    bool (*mCanUnload)();
    void (*mFactory)(Interface**);
    int mUncaught = std::uncaught_exceptions();
};

} // namespace calvora
