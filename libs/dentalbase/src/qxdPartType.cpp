/*
 * Lists the offered part types and converts them between value, string and translation key.
 * allPartTypeStrings expands the table kOffered, allPartTypes parses those strings back into
 * values, and the lookups by value search that list, so all of these need the configuration. The
 * plain conversions do not. Suppressed names sit in a separate static list that the lookups here
 * do not consult.
 */
#include <array>
#include "qxDentalBase/databaseConfig.h"
#include "qxDentalBase/partType.h"

namespace qxdentalbase {

namespace {

using qxdental::kPartTypeNames;
using qxdental::partTypeCode;

// The constructions the product offers, by type index.
struct offered {
    bool single, bridge;
};

// Rows follow the order of kPartTypeNames. Index 21 is offered as a bridge only and 23 not at all;
// 22 singles and 10 bridges make 32. A name added without a row here would be zero-filled, so not
// offered.
constexpr std::array<offered, kPartTypeNames.size()> kOffered{{
    {true, true},   {true, false}, {true, true},  {true, true},  {true, true},  {true, true},
    {true, true},   {true, false}, {true, false}, {true, false}, {true, false}, {true, false},
    {true, false},  {true, false}, {true, false}, {true, false}, {true, false}, {true, true},
    {true, true},   {true, false}, {true, true},  {false, true}, {true, false}, {false, false},
}};

std::vector<qx::string>& suppressed() {
    static std::vector<qx::string> list;
    return list;
}

} // namespace

const std::vector<qx::string> partTypeSet::allPartTypeStrings() {
    // Called only for its exception when no configuration exists.
    databaseConfig::instance();
    std::vector<qx::string> out;
    for (uint16_t i = 0; i < kOffered.size(); ++i) {
        if (kOffered[i].single) out.push_back(qx::string(partTypeCode(i, partTypeCode::single).text()));
        if (kOffered[i].bridge) out.push_back(qx::string(partTypeCode(i, partTypeCode::bridge).text()));
    }
    return out;
}

void partTypeSet::allPartTypes(std::vector<partType>& out, bool all) {
    out.clear();
    for (const auto& s : allPartTypeStrings()) {
        partType t = partTypeFromString(s);
        // The table is asked only about extended types and only when all is false.
        if (all || !isExtendedType(t) || isExtendedValid(t)) out.push_back(t);
    }
}

partType partTypeSet::partTypeFromString(qx::string text) {
    partType t;
    std::vector<qx::string> pieces, words;
    text.splitAt(u':', pieces, true);
    if (!pieces.empty()) {
        pieces[0].splitAt(u'_', words, false);
        // "crown_bridge:x" gives the words "crown" and "bridge" and the label "x". Without exactly
        // two words the value stays 0, but a label is still taken.
        if (words.size() == 2) {
            // Any second word other than "bridge" counts as single.
            const uint16_t construction = words[1].lower() == u"bridge" ? partTypeCode::bridge : partTypeCode::single;
            const qx::string name = words[0].lower();
            // Stays 0 for an unknown name, which then yields the type at index 0.
            uint16_t index = 0;
            for (uint16_t i = 0; i < kPartTypeNames.size(); ++i)
                if (name == kPartTypeNames[i]) { index = i; break; }
            t.value = partTypeCode(index, construction).value();
        }
    }
    if (pieces.size() >= 2) t.label = pieces[1];
    return t;
}

qx::string partTypeSet::partTypeString(partType type) {
    qx::string s(partTypeCode::fromValue(type.value).text());
    if (!type.label.empty()) {
        s += u':';
        s += type.label;
    }
    return s;
}

qx::locString partTypeSet::partTypeLocString(partType type) {
    // The label is dropped, so "crown_single:x" and "crown_single" share the key
    // "Dental_crown_single".
    const qx::string s = partTypeString(partType{type.value, qx::string()});
    const qx::string key = u"Dental_" + s;
    return qx::locString(key.c_str(), s.c_str());
}

// Searches extended types whatever the table says of them. The comparison is in 32 bits, so a
// negative value or one above 65535 matches nothing instead of wrapping.
partType partTypeSet::partTypeFromValue(int32_t value) {
    std::vector<partType> all;
    allPartTypes(all, true);
    for (const auto& t : all)
        if (static_cast<int32_t>(t.value) == value) return t;
    // To tell a miss from a match, ask isValidPartTypeValue.
    return partType{};
}

bool partTypeSet::isValidPartTypeValue(int32_t value) {
    std::vector<partType> all;
    allPartTypes(all, true);
    for (const auto& t : all)
        if (static_cast<int32_t>(t.value) == value) return true;
    return false;
}

bool partTypeSet::isExtendedType(const partType& type) { return partTypeCode::fromValue(type.value).isExtended(); }

void partTypeSet::initSuppressedTypes(const std::vector<qx::string>& names) {
    std::vector<qx::string>& list = suppressed();
    // A caller may pass the very list suppressedTypes returned; it is then tidied in place.
    if (&names != &list) list = names;
    for (auto& n : list) {
        n.deleteLeading(u" \t");
        n.deleteTrailing(u" \t");
        n.toLower();
    }
}

// Refers to the live list, so a later initSuppressedTypes changes what the holder sees.
const std::vector<qx::string>& partTypeSet::suppressedTypes() { return suppressed(); }

} // namespace qxdentalbase
