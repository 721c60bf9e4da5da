/*
 * Property and magazine access for model and stock contexts, with an in-memory store behind the
 * stock's properties. Names are matched without regard to case, and reading a property as text
 * gives an empty string when it is not found.
 */
#include "qxDental/memoryContexts.h"

namespace qxdental {

namespace {
qx::string textOf(bool found, const qx::genericValue& v) {
    qx::string s;
    if (found) v.getValue(s);
    return s;
}
} // namespace

qx::string iStockContext::propertyText(const qx::string& name) const {
    qx::genericValue v;
    bool found = getProperty(name, v);
    return textOf(found, v);
}

qx::string iModelContext::propertyText(const qx::string& name) const {
    qx::genericValue v;
    bool found = getProperty(name, v);
    return textOf(found, v);
}

bool memoryProperties::get(const qx::string& name, qx::genericValue& out) const {
    auto it = mValues.find(name.lower());
    if (it == mValues.end()) return false;
    out = it->second.second;
    return true;
}

// The spelling of the first write is kept while later writes replace the value: setting "Name" and
// then "NAME" leaves one entry, shown as "Name" with the second value.
void memoryProperties::set(const qx::string& name, const qx::genericValue& value) {
    auto& slot = mValues[name.lower()];
    if (slot.first.empty()) slot.first = name;
    slot.second = value;
}

std::vector<std::pair<qx::string, qx::genericValue>> memoryProperties::all() const {
    std::vector<std::pair<qx::string, qx::genericValue>> out;
    for (auto& [k, v] : mValues) out.push_back(v);
    return out;
}

bool memoryStockContext::setProperty(const qx::string& name, const qx::genericValue& value) {
    mProps.set(name, value);
    // Logs each write in order, repeats included, whereas the store keeps just the latest value
    // per name.
    mWritten.emplace_back(name, value);
    return true;
}

void memoryStockContext::magazinePositions(std::vector<int>& out) const {
    // Appends to out, so positions already in it remain.
    for (auto& [pos, slot] : mSlots) out.push_back(pos);
}

bool memoryStockContext::magazineEntry(int position, bool& present, int& type, int& id, qx::string& name,
                                       double& radius, double& length, double& lifetime) const {
    auto it = mSlots.find(position);
    // An empty position leaves all outputs untouched, present included, so callers should set
    // present to false beforehand and check the result.
    if (it == mSlots.end()) return false;
    const magazineSlot& s = it->second;
    present = true;
    type = s.type;
    id = s.id;
    name = s.name;
    radius = s.radius;
    length = s.length;
    lifetime = s.lifetime;
    return true;
}

} // namespace qxdental
