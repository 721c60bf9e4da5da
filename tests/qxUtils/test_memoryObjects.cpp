#include <gtest/gtest.h>
#include "qx/memoryObjects.h"

namespace {

// Reads a field of its owner while it is being released.
struct callsBack : qx::refObj, qx::intrface::unknown {
    qx::memoryObject* owner;
    explicit callsBack(qx::memoryObject* o) : owner(o) {}
    ~callsBack() override { (void)owner->fieldValue(u"other"); }
    qx::intrface::unknown* queryInterface(const char*) override { return nullptr; }
};

} // namespace

TEST(MemoryObject, ReplacingAFieldWhoseValueCallsBackDoesNotDeadlock) {
    qx::refPtr<qx::memoryObject> owner = qx::memoryObject::create();
    owner->putField(u"f", qx::genericValue(qx::intrface::interfaceptr<qx::intrface::unknown>(new callsBack(owner.get()))));
    owner->putField(u"f", qx::genericValue(1));  // releases the old value under the object's lock
    owner->putField(u"g", qx::genericValue(qx::intrface::interfaceptr<qx::intrface::unknown>(new callsBack(owner.get()))));
    EXPECT_TRUE(owner->removeField(u"g"));
    int v = 0;
    EXPECT_TRUE(owner->fieldValue(u"f").getValue(v));
    EXPECT_EQ(v, 1);
}
