// The localised-string module: messages in the product's localisation scheme, and messages
// kept on host objects.
#include "qxScriptFactories.h"
#include "qxScriptModuleBase.h"
#include "qxScriptObject.h"

namespace qx::script {

namespace {

// Each parameter value is had once and then tried as the types in turn, so an operand with
// side effects runs once.
bool asLocString(const qx::genericValue& v, qx::locString& out) { return !v.isEmpty() && v.getValue(out); }

// A plain text as a localised string: its own key and default text.
qx::locString fromText(const qx::string& text) { return qx::locString(text.c_str(), text.c_str()); }

// A localised string or a plain text, whichever the value gives; false for neither.
bool asMessage(const qx::genericValue& v, qx::locString& out, bool emptyTextCounts) {
    // The localised form is tried first, so a value that gives one keeps its own key instead of
    // being wrapped by fromText with its text as the key. The flag does not touch this case: it
    // decides about plain texts alone. With emptyTextCounts true, an empty text becomes a message
    // with empty key and default; with false it counts as no message.
    if (asLocString(v, out)) return true;
    qx::string text;
    if (v.isEmpty() || !v.getValue(text) || (!emptyTextCounts && text.empty())) return false;
    out = fromText(text);
    return true;
}

// Only the first letter decides, in either case: "Error" and "e" give 2, "Warning" gives 1, and
// everything else, "info" as well as an unknown word, gives 0. The text must not be empty, since
// front() needs a character; objmsg_add checks that before it calls.
int severityOf(const qx::string& text) {
    switch (text.lower().front()) {
    case u'e': return 2;
    case u'w': return 1;
    default: return 0;
    }
}

} // namespace

// locstring(id, default, file, p1id, p1p, ... p10id, p10p)
class locstring : public builtin::namedFunction<locstring> {
public:
    // The id and the default text are required, the rest is optional. The code after each
    // execError counts on it not returning.
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string id, defaultText, file;
        if (!getParamValueAs(u"id", context, id)) execError(this, u"Error retrieving message-id");
        if (!getParamValueAs(u"default", context, defaultText)) execError(this, u"Error retrieving message-default");
        // The result is ignored on purpose: a missing file leaves the text empty, which the
        // constructor call below turns into a null pointer, the same as an empty file given by the
        // script.
        getParamValueAs(u"file", context, file);
        qx::locString message(id.c_str(), defaultText.c_str(), file.empty() ? nullptr : file.c_str(), nullptr);

        static const char16_t* const names[10][2] = {
            {u"p1id", u"p1p"}, {u"p2id", u"p2p"}, {u"p3id", u"p3p"}, {u"p4id", u"p4p"}, {u"p5id", u"p5p"},
            {u"p6id", u"p6p"}, {u"p7id", u"p7p"}, {u"p8id", u"p8p"}, {u"p9id", u"p9p"}, {u"p10id", u"p10p"},
        };
        // The pairs are read in order and the first incomplete one ends the list, so they must be
        // given without gaps: with p1 and p3 but no p2, only p1 is set.
        for (const auto& pair : names) {
            qx::string name;
            if (!getParamValueAs(pair[0], context, name)) break;
            qx::genericValue value;
            if (!getParamValue(pair[1], context, value) || value.isEmpty()) break;
            qx::locString nested;
            double number = 0.0;
            qx::string text;
            // The order of these tests matters. A localised string is kept as one inside the
            // message, and the exact text and float types must be caught before the general
            // conversion to double, which could take them too.
            if (asLocString(value, nested)) {
                message.params().set(name.c_str(), nested);
            } else if (const qx::string* written = value.ptr<qx::string>()) {
                // A text stays as written: read as a number, "0815" would show as 815.
                message.params().set(name.c_str(), *written);
            } else if (const float* single = value.ptr<float>()) {
                // Widened first, 0.1f would show as 0.10000000149011612.
                message.params().set(name.c_str(), qx::toString(*single));
            } else if (value.getValue(number)) {
                message.params().set(name.c_str(), qx::toString(number));
            } else if (value.getValue(text)) {
                message.params().set(name.c_str(), text);
            } else {
                // A value that fits none of the types ends the list without an error; the message
                // is still returned with the parameters set so far.
                break;
            }
        }
        result = qx::genericValue(message);
    }
};

// locstringfromid(id)
class locstringfromid : public builtin::namedFunction<locstringfromid> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string id;
        if (!getParamValueAs(u"id", context, id)) execError(this, u"Error retrieving message-id");
        // No default text is given here, so the id is all the message carries, unlike locstring,
        // which insists on a default.
        result = qx::genericValue(qx::locString(id.c_str(), nullptr));
    }
};

namespace objectModule {

// "this" as a localised string: one, or a non-empty text made into one.
class locStringFunction : public scriptbasesinglefunction {
protected:
    locStringFunction() = default;
    // A missing "this", an empty value, an empty text and a value that is neither kind of string
    // all end in the same error.
    qx::locString thisString(codecontext& context) const {
        qx::genericValue v;
        qx::locString out;
        if (!getParamValue(u"this", context, v) || !asMessage(v, out, false)) execError(this, u"Error retrieving string");
        return out;
    }
};

} // namespace objectModule

// locstring_insertparam(this, id, v): a copy with one more parameter.
class locstring_insertparam : public builtin::namedFunction<locstring_insertparam, objectModule::locStringFunction> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::locString message = thisString(context);
        qx::string id;
        if (!getParamValueAs(u"id", context, id)) execError(this, u"Error retrieving parameter id");
        qx::genericValue v;
        // Remembered rather than checked at once, so that a missing v and one that cannot be
        // converted share the error in the else branch.
        const bool given = getParamValue(u"v", context, v);
        qx::locString nested;
        qx::string text;
        if (given && asLocString(v, nested)) {
            // The nested message is resolved now and stored as plain text, whereas locstring
            // stores the localised string itself.
            message.params().set(id.c_str(), nested.string());
        } else {
            // Numbers have no branch of their own here: they go in as whatever text the value's
            // own conversion gives, not through qx::toString as in locstring.
            if (!given || v.isEmpty() || !v.getValue(text)) execError(this, u"Error retrieving parameter value");
            message.params().set(id.c_str(), text);
        }
        result = qx::genericValue(message);
    }
};

// locstring_getstring(this): the resolved text.
class locstring_getstring : public builtin::namedFunction<locstring_getstring, objectModule::locStringFunction> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        const qx::locString message = thisString(context);
        result = qx::genericValue(message.string());
    }
};

namespace objectModule {

class messageFunction : public scriptbasesinglefunction {
protected:
    messageFunction() = default;
    // Gets the messages interface of "this" for the objmsg functions. The two failures stay
    // distinct: no object gives the caller's text, an object without the interface gives the fixed
    // one. Callers use the returned pointer without testing it, because validity is checked here.
    qx::intrface::interfaceptr<qx::intrface::messagesaccess> target(codecontext& context, const char16_t* noObject) const {
        qx::genericValue v;
        objectRef object;
        // The caller's text goes in as an argument of "%s", so a percent sign in it would not be
        // read as a format.
        if (!getParamValue(u"this", context, v) || !v.getValue(object)) execError(this, u"%s", noObject);
        qx::intrface::interfaceptr<qx::intrface::messagesaccess> host(object);
        if (!host.isValid()) execError(this, u"Given object does not provide a messages-interface");
        return host;
    }
};

} // namespace objectModule

// objmsg_add(this, id, severity, msg)
class objmsg_add : public builtin::namedFunction<objmsg_add, objectModule::messageFunction> {
public:
    void execute(codecontext& context, qx::genericValue&) const override {
        auto host = target(context, u"Error retrieving object (1)");
        qx::string id, severity;
        if (!getParamValueAs(u"id", context, id)) execError(this, u"Error retrieving message-id");
        // The test for an empty text is what lets severityOf look at the first letter.
        if (!getParamValueAs(u"severity", context, severity) || severity.empty())
            execError(this, u"Error retrieving message-severity");
        qx::genericValue v;
        qx::locString message;
        // Unlike "this" in the locstring functions, an empty text is accepted as a message here.
        if (!getParamValue(u"msg", context, v) || !asMessage(v, message, true)) execError(this, u"Error retrieving message-text");
        // Called last, after every parameter has been read, so a bad one leaves the object's
        // messages as they were.
        host->addMessage(id.c_str(), severityOf(severity), message);
    }
};

// objmsg_remove(this, id)
class objmsg_remove : public builtin::namedFunction<objmsg_remove, objectModule::messageFunction> {
public:
    void execute(codecontext& context, qx::genericValue&) const override {
        auto host = target(context, u"Error retrieving object");
        qx::string id;
        if (!getParamValueAs(u"id", context, id)) execError(this, u"Error retrieving message-id");
        // Whether a message with this id exists is not checked here; that case is left to the
        // host.
        host->removeMessage(id.c_str());
    }
};

namespace {

using builtin::named;

// The module's names: name, factory, and for named parameters the message name and rule.
constexpr builtin::moduleName kNames[] = {
    {u"locstring", &named<locstring>, u"locstring", u"id default file? p1id? p1p? p2id? p2p? p3id? p3p? p4id? p4p? p5id? p5p? p6id? p6p? p7id? p7p? p8id? p8p? p9id? p9p? p10id? p10p?"},
    {u"locstringfromid", &named<locstringfromid>, u"locstringfromid", u"id"},
    {u"locstring_insertparam", &named<locstring_insertparam>, u"locstring_insertparam", u"this id v"},
    {u"locstring_getstring", &named<locstring_getstring>, u"locstring_getstring", u"this"},
    {u"objmsg_add", &named<objmsg_add>, u"objmsg_add", u"this id severity msg"},
    {u"objmsg_remove", &named<objmsg_remove>, u"objmsg_remove", u"this id"},
};

} // namespace

// Looks the name up in kNames. A new function needs a row there, and its rule must agree with its
// execute: a "?" marks the parameters that execute can do without, such as file in locstring,
// while id and default have none.
statement* createScriptLocString(const qx::string& name, const std::vector<qx::string>& types,
                                 const std::vector<qx::string>& params, int parseFlag) {
    return builtin::createByName(kNames, name, types, params, parseFlag);
}

} // namespace qx::script
