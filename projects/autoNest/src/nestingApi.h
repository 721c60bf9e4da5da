// The nesting plug-in object.
#pragma once
#include "pluginModule/pluginModule.h"
#include "qx/observer.h"
#include "qxDental/iAutonesting.h"

namespace qxdental {

// The plug-in object: it answers the host's queries with fixed values and passes notifications to
// its observers. It is reference counted and its destructor is private, so it must be created on
// the heap and cannot be a local variable or be deleted directly by a user.
class nestingApi final : public iAutonesting, public qx::observable, public qx::refObj {
public:
    nestingApi() = default;

    // The qualified name is needed in these four forwarders: an unqualified call would find this
    // override again and recurse without end.
    void addObserver(qx::iObserver* o) override { qx::observable::addObserver(o); }
    void removeObserver(qx::iObserver* o) override { qx::observable::removeObserver(o); }
    void removeAllObservers() override { qx::observable::removeAllObservers(); }
    uint64_t countObservers() const override { return qx::observable::countObservers(); }

    int32_t interfaceVersion() const override { return 1; }
    qx::string moduleName() const override { return u"nestingApi"; }
    qx::string shortName() const override { return u"nsApi"; }
    bool isAvailable() const override { return true; }
    qx::refPtr<qx::iRefObj> sharedObject() const override { return {}; }
    bool nest(qx::refPtr<blankModel> model, const std::vector<qx::refPtr<nestedPart>>& parts) override;
    bool capabilityA() const override { return false; }
    bool capabilityB() const override { return true; }
    // The same as fireMessageEvent, so observers cannot tell the two apart.
    void postMessage(const char16_t* text) override { fireMessageEvent(text); }
    void fireMessageEvent(const char16_t* text) override;
    void fireEvent202(double first, double second, int32_t value) override;
    void fireEvent200(int32_t value) override;
    // Keeps nothing: the arguments come by value, so the references they hold are released when
    // the call ends.
    void disposeResult(std::vector<qx::refPtr<qx::iRefObj>>, qx::refPtr<qx::iRefObj>, qx::string) override {}

private:
    ~nestingApi() override = default;
    void fire(int32_t event, qx::iEventParams* params);

    // Constructed and destroyed together with the object, so its lifetime matches the plug-in's
    // exactly.
    pluginModule::counted mCounted;
};

} // namespace qxdental
