// The plug-in as the host loads it: by file name, two exports, counted objects and events.
#include <gtest/gtest.h>
#include <vector>
#include "library.h"
#include "qxDental/iAutonesting.h"

namespace {

// Each test builds its own instance. The members initialise in declaration order, so lib has to
// stay ahead of the two pointers, which are looked up through it.
struct loaded {
    calvora::flatLibrary lib{NESTING_API_FILE};
    bool (*canUnload)() = lib.function<bool (*)()>("canUnload");
    void (*create)(qxdental::iAutonesting**) = lib.function<void (*)(qxdental::iAutonesting**)>("createInterface");
    // The caller gets a raw pointer carrying one reference and must release() it. Starting from
    // null lets a creator that writes nothing show up as null.
    qxdental::iAutonesting* make()
    {
        qxdental::iAutonesting* p = nullptr;
        create(&p);
        return p;
    }
};

// name and text are kept as bare pointers, not copies, so a test can check that the very same
// address arrived.
struct event {
    int32_t number;
    qx::iObservable* sender;
    const char16_t* name;
    int32_t kind;
    const char16_t* text;
    double first, second;
    int32_t value;
};

struct listener : qx::refObj, qx::iObserver {
    std::vector<event> seen;
    bool throws = false;
    void onEvent(int32_t number, qx::iObservable* sender, const char16_t* name, qx::iEventParams* params) override
    {
        // Fields the event number doesn't carry stay zero or null. The number alone decides which
        // parameter struct the casts below assume, so each branch must match its number.
        event e{number, sender, name, 0, nullptr, 0, 0, 0};
        if (number == 201) {
            auto* p = static_cast<qxdental::eventParams201*>(params);
            e.kind = p->kind;
            e.text = p->text;
        } else if (number == 202) {
            auto* p = static_cast<qxdental::eventParams202*>(params);
            e = {number, sender, name, p->kind, nullptr, p->first, p->second, p->value};
        } else if (number == 200) {
            auto* p = static_cast<qxdental::eventParams200*>(params);
            e.kind = p->kind;
            e.value = p->value;
        }
        // Recorded before the throw, so a throwing listener still shows what reached it.
        seen.push_back(e);
        // An int is no std::exception: only a handler for int or a catch-all stops it.
        if (throws) throw 42;
    }
};

TEST(nestingBinding, canUnloadFollowsTheLiveObjects)
{
    loaded m;
    EXPECT_TRUE(m.canUnload());
    qxdental::iAutonesting* a = m.make();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_FALSE(m.canUnload());
    qxdental::iAutonesting* b = m.make();
    // The count of a goes 1, 2, 1, 0; only the last step destroys it.
    EXPECT_EQ(a->addRef(), 2);
    EXPECT_EQ(a->release(), 1);
    EXPECT_EQ(a->release(), 0);  // destroyed
    EXPECT_FALSE(m.canUnload());  // b lives
    EXPECT_EQ(b->release(), 0);
    EXPECT_TRUE(m.canUnload());
}

TEST(nestingBinding, constants)
{
    loaded m;
    qxdental::iAutonesting* a = m.make();
    EXPECT_EQ(a->interfaceVersion(), 1);
    EXPECT_EQ(a->moduleName(), u"nestingApi");
    EXPECT_EQ(a->shortName(), u"nsApi");
    EXPECT_TRUE(a->isAvailable());
    EXPECT_FALSE(a->sharedObject().isValid());
    EXPECT_FALSE(a->capabilityA());
    EXPECT_TRUE(a->capabilityB());
    a->release();
}

TEST(nestingBinding, postMessageFiresOneMessageEventWithTheSameText)
{
    loaded m;
    qxdental::iAutonesting* a = m.make();
    const char16_t* text = u"Parts were nested.";
    a->postMessage(text);  // no observers: nothing happens
    qx::refPtr<listener> counted(new listener);
    listener raw;
    // raw lives on the stack. This reference keeps its count above zero, so a balanced addRef and
    // release elsewhere can't try to delete it.
    raw.addRef();
    a->addObserver(counted.get());
    EXPECT_EQ(counted->refCount(), 2);
    EXPECT_EQ(a->countObservers(), 1u);
    auto* base = dynamic_cast<qx::observable*>(a);
    ASSERT_NE(base, nullptr);
    base->addRawObserver(&raw);
    EXPECT_EQ(a->countObservers(), 2u);
    a->postMessage(text);
    for (listener* l : {counted.get(), &raw}) {
        ASSERT_EQ(l->seen.size(), 1u);
        EXPECT_EQ(l->seen[0].number, 201);
        EXPECT_EQ(l->seen[0].kind, 2);
        // Compares addresses, not characters: the event must hand on the caller's own pointer.
        EXPECT_EQ(l->seen[0].text, text);
        EXPECT_EQ(l->seen[0].sender, a);
        EXPECT_EQ(l->seen[0].name, nullptr);
    }
    a->removeObserver(&raw);
    a->release();  // releases the counted observer
    EXPECT_EQ(counted->refCount(), 1);
}

TEST(nestingBinding, throwingObserversDoNotFailTheFiringOperations)
{
    loaded m;
    qxdental::iAutonesting* a = m.make();
    qx::refPtr<listener> l(new listener);
    l->throws = true;
    a->addObserver(l.get());
    EXPECT_NO_THROW(a->postMessage(u"x"));
    EXPECT_NO_THROW(a->fireEvent200(7));
    EXPECT_NO_THROW(a->fireEvent202(1.5, -2.5, 9));
    // Three entries from one listener that threw each time: a throw neither unregisters it nor
    // blocks later events.
    ASSERT_EQ(l->seen.size(), 3u);
    EXPECT_EQ(l->seen[1].number, 200);
    EXPECT_EQ(l->seen[1].kind, 1);
    EXPECT_EQ(l->seen[1].value, 7);
    EXPECT_EQ(l->seen[2].number, 202);
    EXPECT_EQ(l->seen[2].kind, 2);
    EXPECT_EQ(l->seen[2].first, 1.5);
    EXPECT_EQ(l->seen[2].second, -2.5);
    EXPECT_EQ(l->seen[2].value, 9);
    a->removeAllObservers();
    EXPECT_EQ(a->countObservers(), 0u);
    a->release();
}

TEST(nestingBinding, disposeResultOnlyReleasesItsArguments)
{
    loaded m;
    qxdental::iAutonesting* a = m.make();
    qx::refPtr<listener> one(new listener), two(new listener);
    // The temporary pointers each add a reference and drop it when this statement ends, so the
    // counts below are back to the one held by one and two.
    a->disposeResult({qx::refPtr<qx::iRefObj>(one.get())}, qx::refPtr<qx::iRefObj>(two.get()), u"text");
    EXPECT_EQ(one->refCount(), 1);
    EXPECT_EQ(two->refCount(), 1);
    EXPECT_TRUE(one->seen.empty());
    EXPECT_EQ(a->refCount(), 1);
    a->release();
    // The listeners still alive here belong to the test and don't enter the module's count.
    EXPECT_TRUE(m.canUnload());
}

} // namespace
