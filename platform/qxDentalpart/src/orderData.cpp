/*
 * Order records whose fields are chosen at run time. configure swaps one shared class description
 * under a lock, and create hands the current one to the new object. Each object holds on to its
 * own description, so a later configure leaves existing records as they were.
 */
#include "qxDentalpart/orderData.h"
#include <mutex>
#include <set>

namespace qxdental {

namespace {

std::mutex gLock;

std::shared_ptr<const qx::metamodel::classInfo> classOf(const std::vector<qx::string>& names) {
    std::vector<qx::metamodel::fieldInfo> fields;
    // Fields are found ignoring case: a name given again would be a second field that nothing
    // can set, listed with the first one's value.
    std::set<qx::string> taken;
    // With "Color" and then "color", the first spelling stays and the second is dropped.
    for (const qx::string& n : names)
        if (taken.insert(n.lower()).second) fields.emplace_back(n, typeid(qx::string));
    return std::make_shared<const qx::metamodel::classInfo>(u"orderData", std::move(fields));
}

// Call with gLock held, since configure replaces this pointer.
std::shared_ptr<const qx::metamodel::classInfo>& configured() {
    static std::shared_ptr<const qx::metamodel::classInfo> info = classOf(orderData::defaultFieldNames());
    return info;
}

} // namespace

std::vector<qx::string> orderData::defaultFieldNames() {
    return {u"order",        u"teeth",           u"creationdate", u"orderid",         u"practiceid",
            u"practicename", u"practicecontact", u"patientid",    u"patientname",     u"cadmaterialcode",
            u"cadmaterialname", u"color",        u"cadsystem",    u"scansystem"};
}

// Switching off stores null, after which create returns null.
void orderData::configure(const std::vector<qx::string>& fieldNames, bool enabled) {
    auto info = enabled ? classOf(fieldNames) : nullptr;
    std::lock_guard<std::mutex> g(gLock);
    configured() = std::move(info);
}

// The base is initialised before mInfo, so info.get() is read before the move empties info.
orderData::orderData(std::shared_ptr<const qx::metamodel::classInfo> info)
    : domainObject(info.get()), mInfo(std::move(info)) {}

qx::refPtr<orderData> orderData::create() {
    std::shared_ptr<const qx::metamodel::classInfo> info;
    {
        std::lock_guard<std::mutex> g(gLock);
        info = configured();
    }
    return info ? qx::refPtr<orderData>(new orderData(std::move(info))) : qx::refPtr<orderData>();
}

} // namespace qxdental
