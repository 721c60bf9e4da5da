// Field-state functions: enabled, constant, label, restriction and change notifications.
#include <memory>
#include "qxScriptObject.h"

namespace qx::script {

namespace {

using qx::intrface::fieldaccess;
using qx::intrface::propertyaccess;
using qx::intrface::restrictionsaccess;
using qx::intrface::triggerEvents;

// Shared by the functions below for an object that lacks the interface they need. obj_isfieldvalid
// asks for two interfaces and uses a text ending in (3) for the second, so the message tells which
// one was absent.
constexpr const char16_t* kNoInterface = u"Error retrieving this-pointer (2)";

} // namespace

// Writes createFrom for functions that take an object and a field name and nothing else. #cls
// gives a narrow literal, and joining it to u"" makes it a char16_t one: obj_label becomes
// u"obj_label".
#define QXSCRIPT_CREATE_TWO(cls)                                                                     \
    statement* cls::createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, \
                               int parseFlag) {                                                      \
        return make(params, parseFlag, u"" #cls, u"this", true, u"fn", true);                        \
    }

// A function with further operands does not belong in this list; it needs its own createFrom, as
// those below.
QXSCRIPT_CREATE_TWO(obj_isfieldvalid)
QXSCRIPT_CREATE_TWO(obj_isenabled)
QXSCRIPT_CREATE_TWO(obj_isdisabled)
QXSCRIPT_CREATE_TWO(obj_isconstant)
QXSCRIPT_CREATE_TWO(obj_label)
QXSCRIPT_CREATE_TWO(obj_triggerfieldchange)
QXSCRIPT_CREATE_TWO(obj_triggerfieldinfochange)

#undef QXSCRIPT_CREATE_TWO

statement* obj_setrestriction::createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
    // make takes pairs of operand name and flag, true for a required operand. The names are the
    // link to execute, which looks its values up by the same text, so a change must be made in
    // both places.
    return make(params, parseFlag, u"obj_setrestriction", u"this", true, u"fn", true, u"restriction", true);
}
statement* obj_setenabled::createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
    // The false flag makes "enabled" optional: with object and field alone, execute falls back on
    // its default and enables the field.
    return make(params, parseFlag, u"obj_setenabled", u"this", true, u"fn", true, u"enabled", false);
}
statement* obj_setdisabled::createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
    // "disabled" may be left out, and the field is then disabled.
    return make(params, parseFlag, u"obj_setdisabled", u"this", true, u"fn", true, u"disabled", false);
}
statement* obj_setconstant::createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
    // "const" may be left out, and the field is then made constant.
    return make(params, parseFlag, u"obj_setconstant", u"this", true, u"fn", true, u"const", false);
}
statement* obj_setlabel::createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
    return make(params, parseFlag, u"obj_setlabel", u"this", true, u"fn", true, u"label", true);
}
statement* obj_setlabelswitch::createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
    // A script gives the two labels first and the switch last, while execute reads the switch
    // first. Lookup by name makes the difference harmless.
    return make(params, parseFlag, u"obj_setlabelswitch", u"this", true, u"fn", true, u"label_on", true,
                u"label_off", true, u"enabled", true);
}

// ---------------------------------------------------------------------------------------------

void obj_setrestriction::execute(codecontext& context, qx::genericValue&) const {
    auto host = thisAs<restrictionsaccess>(context, kNoInterface);
    const qx::string name = fieldName(context);
    qx::string text;
    // The text comes from an operand and may differ from run to run, so it is parsed at execution
    // and not at creation.
    if (!getParamValueAs(u"restriction", context, text)) execError(this, u"Error retrieving restriction");
    // A text the condition parser refuses lifts the restriction.
    qx::sharedPtr<qx::conditions::condition> restriction(qx::conditions::condition::parse(text));
    // Handed over as a shared pointer, so the host can keep the condition after this call. A
    // refused text arrives as an empty pointer by the same road.
    host->setRestriction(name.c_str(), restriction);
}

void obj_isfieldvalid::execute(codecontext& context, qx::genericValue& result) const {
    // The operand is evaluated once and both interfaces are taken from that object, so restriction
    // and value are sure to belong together.
    const objectRef object = thisObject(context);
    auto restrictions = require<restrictionsaccess>(object, kNoInterface);
    auto fields = require<fieldaccess>(object, u"Error retrieving this-pointer (3)");
    const qx::string name = fieldName(context);
    // A field without a restriction counts as valid, and its value is then not read at all.
    bool valid = true;
    if (qx::sharedPtr<qx::conditions::condition> restriction = restrictions->getRestriction(name.c_str())) {
        qx::genericValue value;
        // Read as a generic value because the condition is tested against whatever type the host
        // holds for the field.
        fields->getGenericValue(name.c_str(), value);
        valid = restriction->test(value);
    }
    // Typed assignment: a result that already holds a value keeps its type.
    if (!result.setValue(valid)) failWithoutDetail(this);
}

void obj_setenabled::execute(codecontext& context, qx::genericValue&) const {
    auto host = thisAs<propertyaccess>(context, kNoInterface);
    const qx::string name = fieldName(context);
    // The default for a call without the operand; readOr leaves it in place then.
    bool enabled = true;
    readOr(u"enabled", context, enabled);
    // The host keeps the opposite flag, so the value is turned round: enabled = true arrives as
    // setDisabled(false). obj_isenabled turns it back.
    host->setDisabled(name.c_str(), !enabled);
}

void obj_isenabled::execute(codecontext& context, qx::genericValue& result) const {
    auto host = thisAs<propertyaccess>(context, kNoInterface);
    const qx::string name = fieldName(context);
    // The true makes the result a bool whatever it held before, unlike the typed assignment in
    // obj_isfieldvalid.
    result.setValue(!host->isDisabled(name.c_str()), true);
}

void obj_setdisabled::execute(codecontext& context, qx::genericValue&) const {
    auto host = thisAs<propertyaccess>(context, kNoInterface);
    const qx::string name = fieldName(context);
    bool disabled = true;
    readOr(u"disabled", context, disabled);
    // Writes the same host flag as obj_setenabled, here without the inversion, so the later of the
    // two calls wins.
    host->setDisabled(name.c_str(), disabled);
}

void obj_isdisabled::execute(codecontext& context, qx::genericValue& result) const {
    auto host = thisAs<propertyaccess>(context, kNoInterface);
    const qx::string name = fieldName(context);
    result.setValue(host->isDisabled(name.c_str()), true);
}

void obj_setconstant::execute(codecontext& context, qx::genericValue&) const {
    auto host = thisAs<propertyaccess>(context, kNoInterface);
    const qx::string name = fieldName(context);
    // Leaving the operand out means constant; a script passes false to lift it.
    bool constant = true;
    readOr(u"const", context, constant);
    host->setConstant(name.c_str(), constant);
}

void obj_isconstant::execute(codecontext& context, qx::genericValue& result) const {
    auto host = thisAs<propertyaccess>(context, kNoInterface);
    const qx::string name = fieldName(context);
    result.setValue(host->isConstant(name.c_str()), true);
}

void obj_setlabel::execute(codecontext& context, qx::genericValue&) const {
    auto host = thisAs<propertyaccess>(context, kNoInterface);
    const qx::string name = fieldName(context);
    // Starts empty, which is the label the host gets if readOr finds no value to put in its place.
    qx::string label;
    readOr(u"label", context, label);
    host->setLabel(name.c_str(), label);
}

void obj_setlabelswitch::execute(codecontext& context, qx::genericValue&) const {
    auto host = thisAs<propertyaccess>(context, kNoInterface);
    const qx::string name = fieldName(context);
    // Off is the fallback here, in contrast to the true in obj_setenabled, so without a value for
    // the switch label_off is taken.
    bool enabled = false;
    readOr(u"enabled", context, enabled);
    // Only the chosen label is evaluated.
    qx::string label;
    // With enabled = true the operand label_on is read and label_off stays untouched, along with
    // any effect its expression might have.
    readOr(enabled ? u"label_on" : u"label_off", context, label);
    host->setLabel(name.c_str(), label);
}

void obj_label::execute(codecontext& context, qx::genericValue& result) const {
    auto host = thisAs<propertyaccess>(context, kNoInterface);
    const qx::string name = fieldName(context);
    result.setValue(host->getLabel(name.c_str()), true);
}

// Sends a notice through the host's triggerEvents interface; the statement itself writes nothing
// to the field.
void obj_triggerfieldchange::execute(codecontext& context, qx::genericValue&) const {
    auto host = thisAs<triggerEvents>(context, kNoInterface);
    const qx::string name = fieldName(context);
    host->triggerFieldChange(name.c_str());
}

// Takes the same road as obj_triggerfieldchange but raises the host's separate field-info notice.
void obj_triggerfieldinfochange::execute(codecontext& context, qx::genericValue&) const {
    auto host = thisAs<triggerEvents>(context, kNoInterface);
    const qx::string name = fieldName(context);
    host->triggerFieldInfoChange(name.c_str());
}

} // namespace qx::script
