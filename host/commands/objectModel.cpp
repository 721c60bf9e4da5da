/*
 * Turns an XML description of host objects into live, reference-counted memory objects and turns
 * such a set back into XML. Reading takes two passes: the first creates and indexes the objects,
 * the second fills them, so a reference may name an object further down the file. The writer works
 * from a snapshot of each object, which is how changes made by a run reach the output. Both
 * directions share the tables of type words and interface words, so a row added there serves
 * reading and writing alike. Bad content ends reading with an inputError that carries a line, and
 * the half-built model is then destroyed like a finished one.
 */
#include "objectModel.h"
#include <pugixml.hpp>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <unordered_map>
#include "qx/conditions.h"
#include "qx/datetime.h"
#include "qx/exception.h"
#include "inputFile.h"
#include "inputXml.h"
#include "qxScript/qxScript.h"

namespace calvora {

namespace {

using objectRef = qx::intrface::interfaceptr<qx::intrface::unknown>;

// Going through fieldaccess settles which interface the reference is made from. Nothing later
// depends on that choice, as both idOf methods cast back to the memoryObject itself.
objectRef refTo(const qx::refPtr<qx::memoryObject>& o) {
    return objectRef(static_cast<qx::intrface::fieldaccess*>(o.get()));
}

// Ties a word of the offers attribute to its interface bit. The reader searches by word, the
// writer tests by bit.
struct offerWord {
    const char* word;
    unsigned bit;
};
// The writer walks this table from the top, so words come out in table order whatever order they
// were read in: "events fields" is written back as "fields events".
constexpr offerWord kOffers[] = {
    {"fields", qx::memoryObject::fields},           {"arrays", qx::memoryObject::arrays},
    {"relations", qx::memoryObject::relations},     {"transientData", qx::memoryObject::transientData},
    {"properties", qx::memoryObject::properties},   {"restrictions", qx::memoryObject::restrictions},
    {"events", qx::memoryObject::events},           {"messages", qx::memoryObject::messages},
};

// Typed values from their text and back: one row per value type a field can hold.
template <class T>
bool viaConversion(const qx::string& text, qx::genericValue& out) {
    T v{};
    if (!qx::genericValue(text).getValue(v)) return false;
    // Stored as a T and not as the text, so that on writing the is<T>() test finds the same row
    // again.
    out = qx::genericValue(v);
    return true;
}
template <class T>
bool viaFromString(const qx::string& text, qx::genericValue& out) {
    // T needs a default constructor and a static fromString that answers false for text it can't
    // take; out is then left as it was.
    T v;
    if (!T::fromString(text, v)) return false;
    out = qx::genericValue(v);
    return true;
}
template <class T>
bool textViaConversion(const qx::genericValue& v, qx::string& out) {
    // The type test has to come first. getValue converts to text whatever T is, so without the
    // test an int 5 would already match the first row of kTypes and be written as a bool.
    return v.is<T>() && v.getValue(out);
}
template <class T>
bool textViaToString(const qx::genericValue& v, qx::string& out) {
    // ptr gives null when the value holds another type, which makes the writer go on to the next
    // row.
    const T* p = v.ptr<T>();
    if (!p) return false;
    out = p->toString();
    return true;
}

// Both functions answer false instead of throwing: fromText when the text is no such value, toText
// when the value is of another type. The reader makes an error of the first; the writer takes the
// second as "try the next row".
struct valueType {
    const char* word;
    bool (*fromText)(const qx::string&, qx::genericValue&);
    bool (*toText)(const qx::genericValue&, qx::string&);
};
// The writer uses the first row whose toText accepts the value, so order matters if two rows ever
// stand for the same C++ type. "ref" and "array" are missing on purpose: reader and writer handle
// them before they turn to this table.
constexpr valueType kTypes[] = {
    {"bool", &viaConversion<bool>, &textViaConversion<bool>},
    {"short", &viaConversion<short>, &textViaConversion<short>},
    {"int", &viaConversion<int>, &textViaConversion<int>},
    {"long", &viaConversion<qx::long32>, &textViaConversion<qx::long32>},
    {"ushort", &viaConversion<unsigned short>, &textViaConversion<unsigned short>},
    {"uint", &viaConversion<unsigned int>, &textViaConversion<unsigned int>},
    {"ulong", &viaConversion<qx::ulong32>, &textViaConversion<qx::ulong32>},
    {"float", &viaConversion<float>, &textViaConversion<float>},
    {"double", &viaConversion<double>, &textViaConversion<double>},
    {"string", &viaConversion<qx::string>, &textViaConversion<qx::string>},
    {"date", &viaFromString<qx::date>, &textViaToString<qx::date>},
    {"time", &viaFromString<qx::time>, &textViaToString<qx::time>},
    {"timestamp", &viaFromString<qx::timestamp>, &textViaToString<qx::timestamp>},
};

// The match is exact, case included: "Int" gives null, which the reader reports as an unknown
// type.
const valueType* typeNamed(const char* word) {
    for (const valueType& t : kTypes)
        if (std::strcmp(t.word, word) == 0) return &t;
    return nullptr;
}

// Reading and writing recurse once per level of nested arrays or messages.
constexpr int kMaxDepth = 64;

using node = qx::refPtr<qx::xmlNode>;

// An attribute's value as UTF-8; empty when it is missing.
std::string attr(const node& n, const char* attribute) {
    // A missing attribute and an empty one look alike here. Where the difference counts, as for
    // offers="" or value="", callers ask has() first.
    qx::string v;
    return n->getAttribute(qx::string::fromUtf8(attribute), v) ? v.toUtf8() : std::string();
}

bool has(const node& n, const char* attribute) { return n->hasAttribute(qx::string::fromUtf8(attribute)); }

// ---------------------------------------------------------------------------------------------
// Reading

class reader {
public:
    // The bytes are borrowed, not copied: the caller's buffer must stay alive until read()
    // returns. A reader serves one model, since its index is not cleared between reads.
    reader(const char* data, size_t size, std::string name) : mData(data), mSize(size), mName(std::move(name)) {}

    std::unique_ptr<objectModel> read() {
        const auto root = loadInputXml(mName, [&](qx::xmlDocument& d) { d.load(mData, mSize); });
        if (root->name() != u"objects") fail(root, "the root element must be <objects>");

        auto model = std::make_unique<objectModel>();
        // Set before the first makeObject, because makeObject and lookup reach the objects through
        // it. The local unique_ptr stays the owner, so a throw from here on destroys the model and
        // breaks its cycles.
        mModel = model.get();
        // Objects first, so that references may point forward.
        for (const node& n : root->children()) {
            if (n->name() != u"object") fail(n, "unknown element <" + n->name().toUtf8() + ">");
            makeObject(n);
        }
        // The first pass refused every other element and added one object per <object>, so the
        // counter stays in step: the third element fills objects[2]. Nothing is added to the list
        // in this pass, which keeps the references into it valid.
        size_t i = 0;
        for (const node& n : root->children(u"object")) fillObject(n, *model->objects[i++].object);

        // The start object is checked against the index, so a file without objects can't be read.
        // The global name is optional and taken unchecked.
        model->start = required(root, "start");
        if (!lookup(model->start)) fail(root, "no object \"" + model->start + "\" to start with");
        model->global = attr(root, "global");
        return model;
    }

private:
    [[noreturn]] void fail(const node& n, const std::string& reason) const { throw inputError(mName, lineOf(n), reason); }
    // A switch: absent is off. Any other word than these ("yes", "TRUE", "2") is refused, not
    // read as off, which would give a field or relation the opposite of what the file says.
    bool flag(const node& n, const char* attribute) const {
        // Only absence means off. An attribute that is present but empty, as in many="", falls
        // through to the error below.
        if (!has(n, attribute)) return false;
        const std::string v = attr(n, attribute);
        if (v == "true" || v == "1") return true;
        if (v == "false" || v == "0") return false;
        fail(n, std::string(attribute) + ": \"" + v + "\" is not true or false");
    }
    // An empty value counts as missing, so id="" is refused as well. This also keeps the empty id
    // free to mean "no object" in objectFor.
    std::string required(const node& n, const char* attribute) const {
        const std::string v = attr(n, attribute);
        if (v.empty()) {
            std::string reason = "<";
            reason.append(n->name().toUtf8()).append("> needs ").append(attribute);
            fail(n, reason);
        }
        return v;
    }
    // Makes the same check as required() but hands back the library's own string type, which the
    // memory object's calls take.
    qx::string requiredText(const node& n, const char* attribute) const {
        required(n, attribute);
        return text(n, attribute);
    }
    static qx::string text(const node& n, const char* attribute) {
        qx::string v;
        n->getAttribute(qx::string::fromUtf8(attribute), v);
        return v;
    }
    // Ids through an index: a search of the list per object and per reference made a model of
    // many objects quadratic to read.
    const modelObject* lookup(const std::string& id) const {
        // The pointer handed out goes into the objects vector and would dangle if the vector grew.
        // Lookups therefore start only after the first pass has added the last object.
        const auto it = mIndex.find(id);
        return it == mIndex.end() ? nullptr : &mModel->objects[it->second];
    }
    objectRef objectFor(const node& n, const std::string& id) const {
        // No id is a valid null reference, not an error: a to-one relation or a "ref" without a to
        // attribute ends here. An id that is given must exist.
        if (id.empty()) return objectRef();
        const modelObject* o = lookup(id);
        if (!o) fail(n, "no object \"" + id + "\"");
        return refTo(o->object);
    }

    void makeObject(const node& n) {
        modelObject o;
        o.id = required(n, "id");
        // The size before the push_back below is the position this object is about to take: with
        // two objects present it is 2. A failed emplace means that the id is already taken.
        if (!mIndex.emplace(o.id, mModel->objects.size()).second) fail(n, "a second object \"" + o.id + "\"");
        o.className = attr(n, "class");
        if (has(n, "offers")) {
            // A given list replaces the default of all interfaces instead of adding to it, so
            // offers="" leaves an object that offers none. Repeated words do no harm, as the bits
            // are or-ed.
            o.offered = 0;
            std::istringstream words(attr(n, "offers"));
            for (std::string w; words >> w;) {
                const auto* hit = std::find_if(std::begin(kOffers), std::end(kOffers),
                                               [&w](const offerWord& x) { return w == x.word; });
                if (hit == std::end(kOffers)) fail(n, "unknown interface \"" + w + "\"");
                o.offered |= hit->bit;
            }
        }
        // The offered bits must be complete by now, since the object gets them at its creation.
        o.object = qx::memoryObject::create(o.offered);
        mModel->objects.push_back(std::move(o));
    }

    // A typed value: type and value, or to for "ref", or item children for "array". Neither
    // type nor value is no value, as a dump writes an empty one (transient data, array items).
    qx::genericValue value(const node& n, int depth = 0) const {
        // The outermost value has depth 0 and each <item> adds one, so an item at depth 64 is
        // still read and one at 65 is refused. The limit keeps a deeply nested file from
        // exhausting the stack.
        if (depth > kMaxDepth) fail(n, "arrays nested deeper than " + std::to_string(kMaxDepth) + " levels");
        if (!has(n, "type") && !has(n, "value")) return qx::genericValue();
        // A value without a type is a string: value="12" gives the text "12", not a number.
        const std::string type = has(n, "type") ? attr(n, "type") : "string";
        // Without a to attribute this is a value that holds a null reference, which differs from
        // the empty value returned above.
        if (type == "ref") return qx::genericValue(objectFor(n, attr(n, "to")));
        if (type == "array") {
            std::vector<qx::genericValue> items;
            for (const node& item : n->children()) {
                if (item->name() != u"item") fail(item, "an array holds <item> elements");
                items.push_back(value(item, depth + 1));
            }
            return qx::genericValue(std::move(items));
        }
        const valueType* t = typeNamed(type.c_str());
        if (!t) fail(n, "unknown type \"" + type + "\"");
        qx::genericValue v;
        // A type without a value attribute arrives here as empty text, and the type's own
        // conversion decides whether that will do.
        if (!t->fromText(text(n, "value"), v)) fail(n, "\"" + attr(n, "value") + "\" is no " + type);
        return v;
    }

    void fillObject(const node& n, qx::memoryObject& o) const {
        // Name and reason pairs wait here until all children are done, see the loop at the end.
        std::vector<std::pair<qx::string, qx::string>> failures;
        for (const node& c : n->children()) {
            const std::string kind = c->name().toUtf8();
            if (kind == "field") field(c, o);
            else if (kind == "relation") relation(c, o);
            else if (kind == "data") data(c, o);
            else if (kind == "message") message(c, o);
            else if (kind == "event") event(c, o);
            else fail(c, "unknown element <" + kind + ">");
            if (kind == "field" && has(c, "fails")) failures.emplace_back(requiredText(c, "name"), text(c, "fails"));
        }
        // Set last: the setup itself goes through the operations that then fail.
        for (const auto& [name, reason] : failures) o.failOn(name, reason);
    }

    void field(const node& c, qx::memoryObject& o) const {
        const qx::string name = requiredText(c, "name");
        // Neither type nor value: only the field's states, as a dump writes a field that a run
        // labelled or disabled without it ever holding a value.
        if (has(c, "type") || has(c, "value")) o.putField(name, value(c));
        // Both switches are set for each <field>, also to off, whereas label and restriction are
        // touched only when the attribute is there.
        o.setDisabled(name.c_str(), flag(c, "disabled"));
        o.setConstant(name.c_str(), flag(c, "constant"));
        if (has(c, "label")) o.setLabel(name.c_str(), text(c, "label"));
        if (has(c, "restriction")) {
            qx::sharedPtr<qx::conditions::condition> r(qx::conditions::condition::parse(text(c, "restriction")));
            // A condition that can't be parsed comes back as null. It is refused here, so that the
            // field isn't left unrestricted without notice.
            if (!r) fail(c, "the restriction does not parse");
            o.setRestriction(name.c_str(), r);
        }
    }

    void relation(const node& c, qx::memoryObject& o) const {
        const qx::string name = requiredText(c, "name");
        if (!flag(c, "many")) {
            // A to-one relation without a to attribute is still created, with a null target. The
            // writer gives it back as a relation with neither to nor many.
            o.putRelation(name, objectFor(c, attr(c, "to")).get());
            return;
        }
        o.addRelated(name, nullptr);  // an empty to-many relation
        for (const node& to : c->children(u"to")) o.addRelated(name, objectFor(to, required(to, "id")).get());
    }

    void data(const node& c, qx::memoryObject& o) const {
        const qx::string name = requiredText(c, "name");
        const std::string type = attr(c, "type");
        // Host objects are kept as they are; values as the scripts' own statements keep them.
        if (type == "ref") o.setTransientData(name.c_str(), objectFor(c, attr(c, "to")).get());
        else o.setTransientData(name.c_str(), qx::script::objectHoldingValue(value(c)).get());
    }

    // Events a run recorded, kept so that a dump reads back as it was written.
    void event(const node& c, qx::memoryObject& o) const {
        const std::string kind = attr(c, "kind");
        const qx::string name = requiredText(c, "field");
        // The event is recorded again by triggering it, so elements of this kind keep the order
        // they have in the file.
        if (kind == "fieldChanged") o.triggerFieldChange(name.c_str());
        else if (kind == "fieldInfoChanged") o.triggerFieldInfoChange(name.c_str());
        else fail(c, "unknown event kind \"" + kind + "\"");
    }

    void message(const node& c, qx::memoryObject& o) const {
        const qx::string key = requiredText(c, "key");
        const std::string severity = attr(c, "severity");
        if (severity != "0" && severity != "1" && severity != "2") fail(c, "severity must be 0, 1 or 2");
        // The check above leaves just the one-character texts "0", "1" and "2", so the subtraction
        // gives the number: '2' - '0' is 2.
        o.addMessage(key.c_str(), severity[0] - '0', messageText(c));
    }

    // A message's text: id, default and file, with its parameters. A parameter without a value
    // but with an id is a message of its own, as a dump writes one that a script nested.
    qx::locString messageText(const node& c, int depth = 0) const {
        if (depth > kMaxDepth) fail(c, "messages nested deeper than " + std::to_string(kMaxDepth) + " levels");
        const qx::string id = text(c, "id"), def = text(c, "default"), file = text(c, "file");
        // An empty file name is passed as null, that is, as no file given.
        qx::locString m(id.c_str(), def.c_str(), file.empty() ? nullptr : file.c_str());
        for (const node& p : c->children(u"param")) {
            const qx::string name = requiredText(p, "name");
            // A value wins over an id: a parameter with both is plain text, one with neither is an
            // empty text. Nested messages count their depth as arrays do.
            if (!has(p, "value") && has(p, "id")) m.params().set(name.c_str(), messageText(p, depth + 1));
            else m.params().set(name.c_str(), text(p, "value"));
        }
        return m;
    }

    const char* mData;
    size_t mSize;
    std::string mName;
    // Not owned: it points into the unique_ptr held by read() and is of use only while that call
    // runs.
    objectModel* mModel = nullptr;
    // Holds positions and not pointers, because the vector moves its elements as it grows during
    // the first pass.
    std::unordered_map<std::string, size_t> mIndex;
};

// ---------------------------------------------------------------------------------------------
// Writing

class writer {
public:
    // Maps each object's address to its id inside the model, without copying the id. The model
    // must therefore outlive the writer and its list must not change meanwhile.
    explicit writer(const objectModel& model) : mModel(model) {
        for (const modelObject& o : model.objects) mIds.emplace(o.object.get(), &o.id);
    }

    std::string write() {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("objects");
        // pugixml copies the text it is given, so the short-lived UTF-8 strings passed as c_str()
        // in this class need not outlive their statement.
        root.append_attribute("start") = mModel.start.c_str();
        if (!mModel.global.empty()) root.append_attribute("global") = mModel.global.c_str();
        for (const modelObject& o : mModel.objects) object(root.append_child("object"), o);
        std::ostringstream out;
        doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration);
        return out.str();
    }

private:
    static std::string utf8(const qx::string& s) { return s.toUtf8(); }

    void object(pugi::xml_node n, const modelObject& o) const {
        n.append_attribute("id") = o.id.c_str();
        if (!o.className.empty()) n.append_attribute("class") = o.className.c_str();
        // Written only when it differs from the default, as the reader takes a missing attribute
        // for all interfaces. An object that offers none gets offers="", which reads back as none.
        if (o.offered != qx::memoryObject::all) {
            std::string words;
            for (const offerWord& w : kOffers)
                if (o.offered & w.bit) words.append(words.empty() ? "" : " ").append(w.word);
            n.append_attribute("offers") = words.c_str();
        }
        const qx::memoryObject::contents c = o.object->snapshot();
        for (const auto& f : c.fields) {
            pugi::xml_node e = n.append_child("field");
            e.append_attribute("name") = utf8(f.name).c_str();
            // A field without a value gets neither type nor value, the form in which field() sets
            // its states but puts no value.
            if (f.present) value(e, f.value);
            if (f.disabled) e.append_attribute("disabled") = "true";
            if (f.constant) e.append_attribute("constant") = "true";
            if (!f.label.empty()) e.append_attribute("label") = utf8(f.label).c_str();
            if (f.restriction) e.append_attribute("restriction") = utf8(f.restriction->text()).c_str();
            if (!f.failure.empty()) e.append_attribute("fails") = utf8(f.failure).c_str();
        }
        for (const auto& r : c.relations) {
            pugi::xml_node e = n.append_child("relation");
            e.append_attribute("name") = utf8(r.name).c_str();
            if (!r.toMany) {
                // A null target is left out, and objectFor turns the missing id back into a null
                // reference.
                if (!r.objects.empty() && r.objects[0]) e.append_attribute("to") = idOf(r.objects[0].get()).c_str();
                continue;
            }
            e.append_attribute("many") = "true";
            for (const auto& to : r.objects) e.append_child("to").append_attribute("id") = idOf(to.get()).c_str();
        }
        for (const auto& d : c.transient) {
            pugi::xml_node e = n.append_child("data");
            e.append_attribute("name") = utf8(d.first).c_str();
            qx::genericValue held;
            // The counterpart of data() in the reader: an object that merely wraps a script value
            // is unwrapped and written as a typed value, any other object as a reference by id.
            if (qx::script::valueOfObject(d.second.get(), held)) value(e, held);
            else reference(e, d.second.get());
        }
        for (const auto& m : c.messages) {
            pugi::xml_node e = n.append_child("message");
            e.append_attribute("key") = utf8(m.key).c_str();
            e.append_attribute("severity") = m.severity;
            locString(e, m.text);
        }
        for (const auto& ev : c.events) {
            pugi::xml_node e = n.append_child("event");
            e.append_attribute("kind") = ev.kind == qx::memoryObject::fieldChanged ? "fieldChanged" : "fieldInfoChanged";
            e.append_attribute("field") = utf8(ev.field).c_str();
        }
    }

    static void locString(pugi::xml_node e, const qx::locString& s) {
        e.append_attribute("id") = utf8(s.id()).c_str();
        e.append_attribute("default") = utf8(s.defaultText()).c_str();
        if (!s.file().empty()) e.append_attribute("file") = utf8(s.file()).c_str();
        // The message as string() renders it, for whoever reads the dump. The reader ignores this
        // attribute, so editing it changes nothing; id, default, file and parameters carry the
        // message.
        e.append_attribute("text") = utf8(s.string()).c_str();
        for (const qx::locStringParam& p : s.params().entries()) {
            pugi::xml_node pe = e.append_child("param");
            pe.append_attribute("name") = utf8(p.name).c_str();
            // The nested message is written into the <param> itself. It always gets an id
            // attribute, even an empty one, and no value, and by that pair messageText recognises
            // it.
            if (p.nested) locString(pe, *p.nested);
            else pe.append_attribute("value") = utf8(p.text).c_str();
        }
    }

    std::string idOf(const qx::intrface::unknown* o) const {
        // Keys are memoryObject addresses, so the pointer is cast back from whichever interface it
        // came through. Another kind of object casts to null and isn't found.
        const auto it = mIds.find(dynamic_cast<const qx::memoryObject*>(o));
        return it == mIds.end() ? "?" : *it->second;  // "?": an object from outside the model
    }

    void reference(pugi::xml_node e, const qx::intrface::unknown* o) const {
        e.append_attribute("type") = "ref";
        // A null reference keeps its type but gets no to, which sets it apart from an empty value,
        // written with no attributes.
        if (o) e.append_attribute("to") = idOf(o).c_str();
    }

    void value(pugi::xml_node e, const qx::genericValue& v) const {
        // References and arrays come before the table, which has no rows for them. Items recurse
        // through this same method, so arrays may hold references and further arrays.
        if (const auto* ref = v.ptr<objectRef>()) return reference(e, ref->get());
        if (const auto* items = v.ptr<std::vector<qx::genericValue>>()) {
            e.append_attribute("type") = "array";
            for (const qx::genericValue& item : *items) value(e.append_child("item"), item);
            return;
        }
        for (const valueType& t : kTypes) {
            qx::string text;
            if (!t.toText(v, text)) continue;
            e.append_attribute("type") = t.word;
            e.append_attribute("value") = utf8(text).c_str();
            return;
        }
        // An empty value reaches this point with no row matching and leaves the element bare,
        // which value() in the reader takes as no value.
        if (!v.isEmpty()) e.append_attribute("type") = v.type().name();  // a type no file can hold
    }

    const objectModel& mModel;
    std::unordered_map<const qx::memoryObject*, const std::string*> mIds;
};

} // namespace

// The objects are reference-counted, so two that refer to each other would never reach zero by
// themselves. With A's field holding B and B's field holding A, removing the fields is what lets
// both go.
objectModel::~objectModel() {
    // Field values may refer to objects too (a "ref" field, an array holding one).
    for (modelObject& o : objects) {
        // A modelObject starts with a null object and may still be so in a model that was put
        // together by hand.
        if (!o.object) continue;
        o.object->clearReferences();
        // The names come from a snapshot, so removing fields from the object doesn't disturb the
        // walk.
        for (const auto& f : o.object->snapshot().fields) o.object->removeField(f.name);
    }
}

// Searches from the front, so the first match wins, and gives null if there is none. The pointer
// goes into the objects vector and holds only until that changes.
const modelObject* objectModel::find(const std::string& id) const {
    for (const modelObject& o : objects)
        if (o.id == id) return &o;
    return nullptr;
}

// Compares the objects themselves after the cast, so the interface behind the pointer doesn't
// matter. Null and foreign objects give an empty id here, where the writer's own idOf gives "?".
std::string objectModel::idOf(const qx::intrface::unknown* object) const {
    const auto* m = dynamic_cast<const qx::memoryObject*>(object);
    if (!m) return std::string();
    for (const modelObject& o : objects)
        if (o.object.get() == m) return o.id;
    return std::string();
}

// The name serves only for error messages. The bytes are needed just for this call, as the reader
// is gone once it returns.
std::unique_ptr<objectModel> readObjectModel(const char* data, size_t size, const std::string& name) {
    return reader(data, size, name).read();
}

std::unique_ptr<objectModel> readObjectModel(const std::string& path) {
    std::ifstream in = openInput(path);
    // The extra parentheses keep this from being parsed as a function declaration. The
    // stream-buffer iterators take each byte, white space included, and the string stays alive for
    // the call below, which only borrows it.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return readObjectModel(bytes.data(), bytes.size(), path);
}

std::string writeObjectModel(const objectModel& model) { return writer(model).write(); }

} // namespace calvora
