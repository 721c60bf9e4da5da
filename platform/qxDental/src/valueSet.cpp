/*
 * Looks up and stores named values in mValues, and holds one process-wide
 * nestInitConditionProperties pointer that instance and setInstance reach under gInitLock.
 */
#include "qxDental/valueSet.h"
#include <mutex>
#include "qxDental/nestInitConditionProperties.h"

namespace qxdental {

bool valueSet::getProperty(const qx::scString& name, qx::genericValue& value) const
{
    const qx::genericValue* v = mValues.find(name);
    // A name that is not found leaves value as the caller passed it.
    if (!v) return false;
    value = *v;
    return true;
}

void valueSet::setProperty(const qx::scString& name, const qx::genericValue& value)
{
    mValues.setGenericValue(name, value, false);
}

namespace {
std::mutex gInitLock;
qx::refPtr<nestInitConditionProperties>& initConditions()
{
    static qx::refPtr<nestInitConditionProperties> p;
    return p;
}
} // namespace

qx::refPtr<nestInitConditionProperties> nestInitConditionProperties::instance()
{
    // The pointer is copied out while the lock is held; use of the object itself is not covered by
    // it.
    std::lock_guard<std::mutex> g(gInitLock);
    return initConditions();
}

void nestInitConditionProperties::setInstance(qx::refPtr<nestInitConditionProperties> p)
{
    std::lock_guard<std::mutex> g(gInitLock);
    initConditions() = p;
}

} // namespace qxdental
