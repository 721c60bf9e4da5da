// Host objects: counted interfaces looked up by name.
#pragma once
#include "qx/qxUtilsApi.h"
#include "qx/refcount.h"

namespace qx::intrface {

// Root of every host interface. Each interface class names itself in a static
// interfaceName; queryInterface answers an added reference, or null.
class QXUTILS_API unknown : public virtual iRefCount {
public:
    static constexpr const char* interfaceName = "qx::intrface::unknown";
    virtual unknown* queryInterface(const char* name) = 0;
protected:
    ~unknown() override = default;
};

template <class I>
class interfaceptr {
public:
    interfaceptr() = default;
    interfaceptr(I* p) : mP(p) {}
    interfaceptr(const interfaceptr&) = default;
    interfaceptr(interfaceptr&&) noexcept = default;
    interfaceptr& operator=(const interfaceptr&) = default;
    interfaceptr& operator=(interfaceptr&&) noexcept = default;
    // From another interface: asks the object for this one by name.
    template <class J>
    explicit interfaceptr(const interfaceptr<J>& o) {
        if (!o.isValid()) return;
        unknown* u = const_cast<unknown*>(static_cast<const unknown*>(o.get()))->queryInterface(I::interfaceName);
        if (!u) return;
        if (I* p = dynamic_cast<I*>(u)) mP = refPtr<I>::adopt(p);
        else u->release();
    }
    bool isValid() const { return mP.isValid(); }
    I* get() const { return mP.get(); }
    I* operator->() const { return mP.operator->(); }
    I& operator*() const { return *mP; }
    void reset() { mP.reset(); }
    friend bool operator==(const interfaceptr& a, const interfaceptr& b) { return a.get() == b.get(); }
private:
    refPtr<I> mP;
};

} // namespace qx::intrface
