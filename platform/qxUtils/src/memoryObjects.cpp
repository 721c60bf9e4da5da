// The in-memory host objects.
#include "qx/memoryObjects.h"
#include "qx/exception.h"
#include <atomic>
#include <cstring>

namespace qx {

namespace {

// Counts memoryObject instances only, not iterators; atomic because objects may come and go on
// different threads.
std::atomic<int32_t> gLive{0};

// A null name is treated as the empty name, so both reach the same map entry.
qx::string nameOf(const char16_t* name) { return qx::string(name ? name : u""); }

// The interface part as the unknown the caller receives, with its reference.
template <class I>
intrface::unknown* handOut(I* self) {
    // The reference added here belongs to the caller, who must release it.
    intrface::unknown* u = self;
    u->addRef();
    return u;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// memoryObject

memoryObject::memoryObject(unsigned offered) : mOffered(offered) { gLive.fetch_add(1); }

memoryObject::~memoryObject() { gLive.fetch_sub(1); }

// The mask limits only what queryInterface hands out; the methods themselves do not check it.
refPtr<memoryObject> memoryObject::create(unsigned offered) { return refPtr<memoryObject>(new memoryObject(offered)); }

int32_t memoryObject::liveObjects() { return gLive.load(); }

// Only the value and the presence change; a disabled or constant flag, label or restriction set
// earlier under this name stays.
void memoryObject::putField(const qx::string& name, const qx::genericValue& value) {
    std::lock_guard g(mLock);
    fieldState& f = mFields[name];
    f.present = true;
    f.value = value;
}

// The entry stays in the map with its flags, label and restriction, so a field put back later has
// them again. Returns false when the field is unknown or already removed.
bool memoryObject::removeField(const qx::string& name) {
    std::lock_guard g(mLock);
    auto it = mFields.find(name);
    if (it == mFields.end() || !it->second.present) return false;
    it->second.present = false;
    it->second.value.clear();
    return true;
}

// An absent field and one holding an empty value look alike here; getGenericValue tells them
// apart. Failures set with failOn do not apply to this call.
qx::genericValue memoryObject::fieldValue(const qx::string& name) const {
    std::lock_guard g(mLock);
    auto it = mFields.find(name);
    if (it == mFields.end() || !it->second.present) return {};
    return it->second.value;
}

// Replaces whatever the relation held, including a to-many list. A null object leaves a relation
// that exists without a target: hasRelation returns true, and getRelation returns true with a null
// result.
void memoryObject::putRelation(const qx::string& name, intrface::unknown* object) {
    std::lock_guard g(mLock);
    relation& r = mRelations[name];
    r.toMany = false;
    r.many.clear();
    r.single = refPtr<intrface::unknown>(object);
}

// Turns a to-one relation into a to-many one, and its single object is dropped rather than moved
// into the list. A null object adds nothing but still creates the relation, which is how an empty
// to-many relation is made.
void memoryObject::addRelated(const qx::string& name, intrface::unknown* object) {
    std::lock_guard g(mLock);
    relation& r = mRelations[name];
    r.toMany = true;
    r.single.reset();
    if (object) r.many.emplace_back(object);
}

void memoryObject::clearReferences() {
    // Released outside the lock: a released object may be this one's last owner's owner.
    std::map<qx::string, relation> oldRelations;
    std::map<qx::string, refPtr<intrface::unknown>> oldTransient;
    {
        // Swapping with the empty local maps keeps the locked part short; the locals outlive this
        // block and release their objects at the end of the function. Objects that refer to each
        // other need this call, since their reference counts would otherwise never reach zero.
        // Fields, messages and events are kept.
        std::lock_guard g(mLock);
        oldRelations.swap(mRelations);
        oldTransient.swap(mTransient);
    }
}

std::vector<memoryObject::message> memoryObject::messageList() const {
    std::lock_guard g(mLock);
    return mMessages;
}

// All parts are copied under one lock, so they belong to the same moment. Removed fields are
// listed too, with present false.
memoryObject::contents memoryObject::snapshot() const {
    std::lock_guard g(mLock);
    contents c;
    for (const auto& [name, f] : mFields) {
        fieldContents fc;
        fc.name = name;
        fc.present = f.present;
        fc.value = f.value;
        fc.disabled = f.disabled;
        fc.constant = f.constant;
        fc.label = f.label;
        fc.restriction = f.restriction;
        // A failure set for a name that has no entry in mFields does not show up in the snapshot.
        if (auto it = mFailures.find(name); it != mFailures.end()) fc.failure = it->second;
        c.fields.push_back(std::move(fc));
    }
    // A to-one relation is given as a list of exactly one element, which is null when the relation
    // has no target.
    for (const auto& [name, r] : mRelations)
        c.relations.push_back({name, r.toMany, r.toMany ? r.many : std::vector<refPtr<intrface::unknown>>{r.single}});
    for (const auto& [name, d] : mTransient) c.transient.emplace_back(name, d);
    c.messages = mMessages;
    c.events = mEvents;
    return c;
}

// After failOn(u"x", u"gone"), calls that check failures throw "gone" for the name x until failOn
// is called for x with an empty reason. The name need not belong to an existing field or relation.
void memoryObject::failOn(const qx::string& name, const qx::string& reason) {
    std::lock_guard g(mLock);
    if (reason.empty()) mFailures.erase(name);
    else mFailures[name] = reason;
}

// Takes and releases mLock itself, and callers run it before taking the lock for their own work.
// The check and the work are thus two separate locked steps.
void memoryObject::failIfAsked(const char16_t* name) const {
    std::lock_guard g(mLock);
    if (mFailures.empty()) return;
    auto it = mFailures.find(nameOf(name));
    // The reason is passed as an argument and not as the format, so a percent sign in it is
    // printed as it stands.
    if (it != mFailures.end()) throw unexpectedErrorException(u"%s", it->second.c_str());
}

std::vector<memoryObject::event> memoryObject::eventList() const {
    std::lock_guard g(mLock);
    return mEvents;
}

// Names are compared by their text. An object offering only relations answers for relationaccess
// and for unknown, and gives null for fieldaccess.
intrface::unknown* memoryObject::queryInterface(const char* name) {
    if (!name) return nullptr;
    auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
    // Answered whatever the mask says, and through the same interface part each time, so two
    // unknown pointers to one object compare equal.
    if (is(intrface::unknown::interfaceName)) return handOut<intrface::fieldaccess>(this);
    if ((mOffered & fields) && is(intrface::fieldaccess::interfaceName)) return handOut<intrface::fieldaccess>(this);
    if ((mOffered & arrays) && is(intrface::arrayfieldaccess::interfaceName))
        return handOut<intrface::arrayfieldaccess>(this);
    if ((mOffered & relations) && is(intrface::relationaccess::interfaceName))
        return handOut<intrface::relationaccess>(this);
    if ((mOffered & transientData) && is(intrface::transientdataaccess::interfaceName))
        return handOut<intrface::transientdataaccess>(this);
    if ((mOffered & properties) && is(intrface::propertyaccess::interfaceName))
        return handOut<intrface::propertyaccess>(this);
    if ((mOffered & restrictions) && is(intrface::restrictionsaccess::interfaceName))
        return handOut<intrface::restrictionsaccess>(this);
    if ((mOffered & events) && is(intrface::triggerEvents::interfaceName)) return handOut<intrface::triggerEvents>(this);
    if ((mOffered & messages) && is(intrface::messagesaccess::interfaceName))
        return handOut<intrface::messagesaccess>(this);
    return nullptr;
}

bool memoryObject::hasField(const char16_t* name) {
    failIfAsked(name);
    std::lock_guard g(mLock);
    auto it = mFields.find(nameOf(name));
    // An entry alone is not enough, because removeField leaves one behind with present false.
    return it != mFields.end() && it->second.present;
}

// out is written only on success; an absent field leaves it as it was.
bool memoryObject::getGenericValue(const char16_t* name, qx::genericValue& out) {
    failIfAsked(name);
    std::lock_guard g(mLock);
    auto it = mFields.find(nameOf(name));
    if (it == mFields.end() || !it->second.present) return false;
    out = it->second.value;
    return true;
}

bool memoryObject::getArrayValue(const char16_t* name, std::vector<qx::genericValue>* out) {
    failIfAsked(name);
    if (!out) return false;
    std::lock_guard g(mLock);
    auto it = mFields.find(nameOf(name));
    if (it == mFields.end() || !it->second.present) return false;
    // A field whose value is not a vector of generic values gives false, the same answer as an
    // absent field.
    const auto* arr = it->second.value.ptr<std::vector<qx::genericValue>>();
    if (!arr) return false;
    *out = *arr;
    return true;
}

bool memoryObject::hasRelation(const char16_t* name) {
    failIfAsked(name);
    std::lock_guard g(mLock);
    return mRelations.count(nameOf(name)) != 0;
}

// True with a null out means an existing to-one relation without a target; false means no such
// relation or a to-many one. A non-null object comes with a reference the caller must release.
bool memoryObject::getRelation(const char16_t* name, intrface::unknown*& out) {
    failIfAsked(name);
    std::lock_guard g(mLock);
    auto it = mRelations.find(nameOf(name));
    if (it == mRelations.end() || it->second.toMany) return false;
    out = it->second.single.get();
    if (out) out->addRef();
    return true;
}

// Changes an existing to-one relation only; it neither creates one nor touches a to-many list.
// putRelation is the call that creates them.
bool memoryObject::setRelation(const char16_t* name, intrface::unknown* object) {
    failIfAsked(name);
    // Must stay declared before the guard: locals are destroyed in reverse order, and releasing
    // the old object may run code that calls back into this one.
    refPtr<intrface::unknown> keep(object);
    std::lock_guard g(mLock);
    auto it = mRelations.find(nameOf(name));
    if (it == mRelations.end() || it->second.toMany) return false;
    // The old object goes when keep leaves scope, after the lock.
    it->second.single.swap(keep);
    return true;
}

// The iterator walks a copy of the list, so relations changed later do not disturb a walk under
// way. A to-one relation gives one item, or none when it has no target.
bool memoryObject::getRelations(const char16_t* name, intrface::unknown*& out) {
    failIfAsked(name);
    std::vector<refPtr<intrface::unknown>> items;
    {
        std::lock_guard g(mLock);
        auto it = mRelations.find(nameOf(name));
        if (it == mRelations.end()) return false;
        if (it->second.toMany) items = it->second.many;
        else if (it->second.single) items.push_back(it->second.single);
    }
    refPtr<memoryIterator> walk = memoryIterator::create(std::move(items));
    // This call adds the caller's reference, which keeps the iterator alive once walk goes out of
    // scope.
    out = walk->queryInterface(intrface::unknown::interfaceName);
    return true;
}

bool memoryObject::hasTransientData(const char16_t* name) {
    failIfAsked(name);
    std::lock_guard g(mLock);
    return mTransient.count(nameOf(name)) != 0;
}

// A null object removes the entry and returns true even when there was none.
bool memoryObject::setTransientData(const char16_t* name, intrface::unknown* object) {
    failIfAsked(name);
    refPtr<intrface::unknown> keep(object);
    std::lock_guard g(mLock);
    auto it = mTransient.find(nameOf(name));
    if (!keep) {
        if (it != mTransient.end()) {
            keep.swap(it->second);  // released after the lock
            mTransient.erase(it);
        }
        return true;
    }
    // After the swap keep holds the replaced object, which is released once the lock is gone.
    if (it == mTransient.end()) mTransient.emplace(nameOf(name), std::move(keep));
    else it->second.swap(keep);
    return true;
}

bool memoryObject::getTransientData(const char16_t* name, intrface::unknown*& out) {
    failIfAsked(name);
    std::lock_guard g(mLock);
    auto it = mTransient.find(nameOf(name));
    if (it == mTransient.end()) return false;
    out = it->second.get();
    if (out) out->addRef();
    return true;
}

bool memoryObject::setDisabled(const char16_t* name, bool disabled) {
    failIfAsked(name);
    std::lock_guard g(mLock);
    // Indexing creates the entry when the name is new, so the flag can be set before putField
    // supplies a value. The other setters for constant, label and restriction work the same way.
    mFields[nameOf(name)].disabled = disabled;
    return true;
}

bool memoryObject::isDisabled(const char16_t* name) {
    failIfAsked(name);
    std::lock_guard g(mLock);
    auto it = mFields.find(nameOf(name));
    // Looked up with find and not by indexing, so asking about an unknown name adds no entry.
    return it != mFields.end() && it->second.disabled;
}

bool memoryObject::setConstant(const char16_t* name, bool constant) {
    failIfAsked(name);
    std::lock_guard g(mLock);
    mFields[nameOf(name)].constant = constant;
    return true;
}

bool memoryObject::isConstant(const char16_t* name) {
    failIfAsked(name);
    std::lock_guard g(mLock);
    auto it = mFields.find(nameOf(name));
    return it != mFields.end() && it->second.constant;
}

bool memoryObject::setLabel(const char16_t* name, qx::string label) {
    failIfAsked(name);
    std::lock_guard g(mLock);
    mFields[nameOf(name)].label = std::move(label);
    return true;
}

qx::string memoryObject::getLabel(const char16_t* name) {
    failIfAsked(name);
    std::lock_guard g(mLock);
    auto it = mFields.find(nameOf(name));
    return it == mFields.end() ? qx::string() : it->second.label;
}

// An empty pointer takes the restriction away.
bool memoryObject::setRestriction(const char16_t* name, const qx::sharedPtr<qx::conditions::condition>& restriction) {
    failIfAsked(name);
    std::lock_guard g(mLock);
    mFields[nameOf(name)].restriction = restriction;
    return true;
}

qx::sharedPtr<qx::conditions::condition> memoryObject::getRestriction(const char16_t* name) {
    failIfAsked(name);
    std::lock_guard g(mLock);
    auto it = mFields.find(nameOf(name));
    return it == mFields.end() ? qx::sharedPtr<qx::conditions::condition>() : it->second.restriction;
}

// Only records the event: the field need not exist, and repeated triggers give repeated entries in
// call order.
bool memoryObject::triggerFieldChange(const char16_t* name) {
    failIfAsked(name);
    std::lock_guard g(mLock);
    mEvents.push_back({fieldChanged, nameOf(name)});
    return true;
}

bool memoryObject::triggerFieldInfoChange(const char16_t* name) {
    failIfAsked(name);
    std::lock_guard g(mLock);
    mEvents.push_back({fieldInfoChanged, nameOf(name)});
    return true;
}

// Keys stay unique: a known key gets the new severity and text but keeps its place. Adding a, b
// and then a again leaves the order a, b.
bool memoryObject::addMessage(const char16_t* key, int severity, const qx::locString& text) {
    failIfAsked(key);
    std::lock_guard g(mLock);
    const qx::string k = nameOf(key);
    for (message& m : mMessages)
        if (m.key == k) {
            m.severity = severity;
            m.text = text;
            return true;
        }
    mMessages.push_back({k, severity, text});
    return true;
}

bool memoryObject::removeMessage(const char16_t* key) {
    failIfAsked(key);
    std::lock_guard g(mLock);
    const qx::string k = nameOf(key);
    for (auto it = mMessages.begin(); it != mMessages.end(); ++it)
        if (it->key == k) {
            // Erasing invalidates the iterator, so the loop must end here; with unique keys there
            // is no second match to look for.
            mMessages.erase(it);
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------------------------
// memoryIterator

memoryIterator::memoryIterator(std::vector<refPtr<intrface::unknown>> items) : mItems(std::move(items)) {}

memoryIterator::~memoryIterator() = default;

refPtr<memoryIterator> memoryIterator::create(std::vector<refPtr<intrface::unknown>> items) {
    return refPtr<memoryIterator>(new memoryIterator(std::move(items)));
}

intrface::unknown* memoryIterator::queryInterface(const char* name) {
    if (!name) return nullptr;
    if (std::strcmp(name, intrface::unknown::interfaceName) == 0 ||
        std::strcmp(name, intrface::forwardIterator::interfaceName) == 0)
        return handOut<intrface::forwardIterator>(this);
    return nullptr;
}

// Reads mPos without locking, so callers must hold mLock. Past the end it gives null; otherwise
// the caller receives its own reference.
void memoryIterator::current(intrface::unknown** out) {
    if (!out) return;
    *out = mPos < mItems.size() ? mItems[mPos].get() : nullptr;
    if (*out) (*out)->addRef();
}

// Starts the walk over. With items A and B, first gives A, next gives B, and another next gives
// null, after which atEnd is true.
void memoryIterator::first(intrface::unknown** out) {
    std::lock_guard g(mLock);
    mPos = 0;
    current(out);
}

void memoryIterator::next(intrface::unknown** out) {
    std::lock_guard g(mLock);
    // The position stops at the list's size, so further calls keep giving null. It advances even
    // when out is null.
    if (mPos < mItems.size()) ++mPos;
    current(out);
}

bool memoryIterator::atEnd() {
    std::lock_guard g(mLock);
    return mPos >= mItems.size();
}

} // namespace qx
