// Stocks, models and configurations for the plug-in's tests.
#pragma once
#include "calcOutTravon.h"
#include "contexts.h"


// Stores the name twice, by the setter and as the property "stockname", so that both ways of
// reading it agree.
inline stockPtr makeStock(const char16_t* name, const char16_t* slot = u"slot A") {
    stockPtr s(new qxdental::memoryStockContext);
    s->setStockName(name);
    s->properties().set(u"stockname", qx::genericValue(qx::string(name)));
    s->properties().set(u"fixtureslotname", qx::genericValue(qx::string(slot)));
    return s;
}

inline qx::configSet config(std::initializer_list<std::pair<const char16_t*, const char16_t*>> pairs) {
    qx::configSet c;
    for (auto& [k, v] : pairs) c.setValue(k, qx::string(v));
    return c;
}

inline qx::refPtr<travon::calcOutTravon> makePlugin() { return qx::refPtr<travon::calcOutTravon>(new travon::calcOutTravon); }

// Converts each pointer to the interface type that initialize takes; a vector of stockPtr would
// not be accepted in its place.
inline std::vector<qx::refPtr<qxdental::iStockContext>> stocks(std::initializer_list<stockPtr> list) {
    return {list.begin(), list.end()};
}
