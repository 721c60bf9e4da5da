/*
 * Checks how qx::observable keeps and calls its observers, and where userAppdataDir puts its
 * folder. Small observers count their calls or, from inside onEvent, unsubscribe, throw, remove
 * another observer or destroy the observable, so the list changes while fireEvent is walking it.
 * Reference counts read before and after show who still holds an observer. The re-entrant cases
 * rely on observers being called in the order they were added. The folder test changes environment
 * variables of the whole process and puts them back through a guard.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include "qx/file.h"
#include "qx/observer.h"
#include "tempFolder.h"

namespace {

struct recorder : qx::refObj, qx::iObserver {
    int calls = 0;
    int32_t lastEvent = 0;
    bool throws = false;
    qx::observable* unsubscribeFrom = nullptr;
    void onEvent(int32_t event, qx::iObservable*, const char16_t*, qx::iEventParams*) override {
        ++calls;
        lastEvent = event;
        // Unsubscribing comes before the throw, so a recorder set to do both is off the list when
        // the exception leaves.
        if (unsubscribeFrom) unsubscribeFrom->removeObserver(this);
        if (throws) throw std::runtime_error("observer failed");
    }
};

TEST(observable, countedObserversAreHeldUntilRemoved)
{
    qx::observable o;
    qx::refPtr<recorder> r(new recorder);
    o.addObserver(r.get());
    // One reference is held by r and one by the list; removal must give back exactly the latter.
    EXPECT_EQ(r->refCount(), 2);
    EXPECT_EQ(o.countObservers(), 1u);
    o.fireEvent(201, nullptr, nullptr, nullptr);
    EXPECT_EQ(r->calls, 1);
    EXPECT_EQ(r->lastEvent, 201);
    o.removeObserver(r.get());
    EXPECT_EQ(r->refCount(), 1);
    EXPECT_EQ(o.countObservers(), 0u);
}

TEST(observable, rawObserversAreNotCounted)
{
    recorder raw;
    raw.addRef();  // lives on the stack; the count only guards against a stray release
    {
        qx::observable o;
        o.addRawObserver(&raw);
        // Still the 1 from addRef above: a raw entry takes no reference, so its owner must keep it
        // alive while it is listed.
        EXPECT_EQ(raw.refCount(), 1);
        o.fireEvent(200, nullptr, nullptr, nullptr);
        EXPECT_EQ(o.countObservers(), 1u);
    }
    EXPECT_EQ(raw.calls, 1);
    EXPECT_EQ(raw.refCount(), 1);
}

TEST(observable, destructionReleasesCountedObservers)
{
    qx::refPtr<recorder> r(new recorder);
    {
        qx::observable o;
        o.addObserver(r.get());
        EXPECT_EQ(r->refCount(), 2);
    }
    EXPECT_EQ(r->refCount(), 1);
}

TEST(observable, observerMayUnsubscribeWhileCalledAndThrowingPasses)
{
    qx::observable o;
    qx::refPtr<recorder> a(new recorder), b(new recorder);
    a->unsubscribeFrom = &o;
    o.addObserver(a.get());
    // b follows a, so a removes itself just before b's turn; a walk that simply moved on by index
    // would skip b.
    o.addObserver(b.get());
    o.fireEvent(1, nullptr, nullptr, nullptr);
    EXPECT_EQ(o.countObservers(), 1u);
    EXPECT_EQ(b->calls, 1);
    b->throws = true;
    EXPECT_THROW(o.fireEvent(1, nullptr, nullptr, nullptr), std::runtime_error);
}

// Takes another observer off the list while an event is fired and, for a raw one, lets go of
// it at once, as its owner may once removeObserver has returned.
struct remover : qx::refObj, qx::iObserver {
    qx::observable* from = nullptr;
    qx::iObserver* other = nullptr;
    // Set only in the raw case; in the counted one the reset in onEvent does nothing.
    std::unique_ptr<recorder> owned;
    void onEvent(int32_t, qx::iObservable*, const char16_t*, qx::iEventParams*) override {
        // Acts once: other is cleared after the first removal, so later firings pass through.
        if (!other) return;
        from->removeObserver(other);
        other = nullptr;
        owned.reset();
    }
};

TEST(observable, observerRemovedDuringAFiringIsNotCalledAfterwards)
{
    for (const bool raw : {true, false}) {
        SCOPED_TRACE(raw ? "raw" : "counted");
        qx::observable o;
        qx::refPtr<remover> first(new remover);
        qx::refPtr<recorder> counted(new recorder);
        o.addObserver(first.get());
        first->from = &o;
        if (raw) {
            first->owned = std::make_unique<recorder>();
            // The unique_ptr deletes the recorder without asking the count, so this reference is
            // never given back.
            first->owned->addRef();
            first->other = first->owned.get();
            o.addRawObserver(first->other);
        } else {
            first->other = counted.get();
            o.addObserver(counted.get());
        }
        o.fireEvent(201, nullptr, nullptr, nullptr);
        EXPECT_EQ(o.countObservers(), 1u);
        // Tells something only in the counted case; in the raw one counted is not listed yet, and
        // a late call would reach the deleted recorder instead.
        EXPECT_EQ(counted->calls, 0);
        // Added twice and removed once, it is still there once.
        o.addObserver(counted.get());
        o.addObserver(counted.get());
        o.removeObserver(counted.get());
        o.fireEvent(201, nullptr, nullptr, nullptr);
        // The list is first, counted, counted, then one counted goes: 0 + 1 = 1 call. Having been
        // removed during the earlier firing must not silence an observer added again.
        EXPECT_EQ(counted->calls, 1);
    }
}

// Lets go of the object that fires while it is called, as a host may release a plug-in from
// its event; the observers after it in the same firing are still called.
struct destroyer : qx::refObj, qx::iObserver {
    std::unique_ptr<qx::observable> owner;
    void onEvent(int32_t, qx::iObservable*, const char16_t*, qx::iEventParams*) override { owner.reset(); }
};

TEST(observable, anObserverMayLetGoOfTheFiringObject)
{
    qx::refPtr<destroyer> d(new destroyer);
    qx::refPtr<recorder> after(new recorder);
    recorder raw;
    raw.addRef();
    d->owner = std::make_unique<qx::observable>();
    qx::observable* o = d->owner.get();
    // The observable now holds d while d owns the observable; the reset in onEvent breaks that
    // cycle.
    o->addObserver(d.get());
    o->addObserver(after.get());
    o->addRawObserver(&raw);
    // o dangles once this returns, so the checks below look at the observers alone.
    o->fireEvent(201, nullptr, nullptr, nullptr);
    EXPECT_EQ(after->calls, 1);
    EXPECT_EQ(raw.calls, 1);
    EXPECT_EQ(after->refCount(), 1);
}

struct envGuard {
    std::string name;
    std::string old;
    // Tells an unset variable from an empty one, so the destructor unsets the former instead of
    // setting it to "".
    bool had;
    explicit envGuard(const char* n) : name(n) {
        const char* v = std::getenv(n);
        had = v != nullptr;
        // Copied, because a later setenv may overwrite what getenv's pointer refers to.
        if (had) old = v;
    }
    ~envGuard() { had ? ::setenv(name.c_str(), old.c_str(), 1) : ::unsetenv(name.c_str()); }
};

TEST(userAppdataDir, followsXdgDataHomeAndCreatesNothing)
{
    // Both guards stand before the first setenv, so they save the values from outside the test,
    // and a failing check cannot leave the changes behind.
    envGuard xdg("XDG_DATA_HOME"), home("HOME");
    tempFolder t;
    ::setenv("XDG_DATA_HOME", t.path.c_str(), 1);
    qx::directory d = qx::directory::userAppdataDir(u"Orvalis", true);
    EXPECT_EQ(d.fullName(), t.q() + u"/Orvalis");
    EXPECT_FALSE(d.exists());

    ::setenv("XDG_DATA_HOME", "relative/path", 1);  // not absolute: ignored
    ::setenv("HOME", t.path.c_str(), 1);
    EXPECT_EQ(qx::directory::userAppdataDir(u"Orvalis", false).fullName(), t.q() + u"/.local/share/Orvalis");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(qx::directory::userAppdataDir(u"Orvalis", false).fullName(), t.q() + u"/.local/share/Orvalis");
    // Not even the parent folder .local was made under HOME by the two fallback lookups.
    EXPECT_FALSE(qx::directory(t.q() + u"/.local").exists());
}

} // namespace
