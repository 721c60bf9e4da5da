#include <array>
#include "qxDentalBase/databaseConfig.h"
#include "qxDentalBase/partType.h"

namespace qxdentalbase {

namespace {

constexpr uint16_t kBridge = 4096;
constexpr uint16_t kIndexMask = 0x0FFF;
constexpr uint16_t kFirstExtended = 15, kLastExtended = 23;

struct catalogueEntry {
    const char16_t* name;
    bool single, bridge;
};

constexpr std::array<catalogueEntry, 24> kCatalogue{{
    {u"cap", true, true},
    {u"capfine", true, false},
    {u"crown", true, true},
    {u"abutment", true, true},
    {u"abutmentcrown", true, true},
    {u"onlay", true, true},
    {u"onlaycrown", true, true},
    {u"telescope", true, false},
    {u"overpress", true, false},
    {u"test", true, false},
    {u"bitesplint", true, false},
    {u"model", true, false},
    {u"modelstump", true, false},
    {u"lowerdenture", true, false},
    {u"upperdenture", true, false},
    {u"lowerpartial", true, false},
    {u"upperpartial", true, false},
    {u"veneer", true, true},
    {u"secondarytelescope", true, true},
    {u"bitesplinttooth", true, false},
    {u"reducedabutmentcrown", true, true},
    {u"thimble", false, true},
    {u"postandcore", true, false},
    {u"redsuprastruct", false, false},
}};

uint16_t typeIndex(uint16_t value) { return value & kIndexMask; }

std::vector<qx::string>& suppressed() {
    static std::vector<qx::string> list;
    return list;
}

} // namespace

const std::vector<qx::string> partTypeSet::allPartTypeStrings() {
    databaseConfig::instance();
    std::vector<qx::string> out;
    for (const auto& e : kCatalogue) {
        if (e.single) out.push_back(qx::string(e.name) + u"_single");
        if (e.bridge) out.push_back(qx::string(e.name) + u"_bridge");
    }
    return out;
}

void partTypeSet::allPartTypes(std::vector<partType>& out, bool all) {
    out.clear();
    for (const auto& s : allPartTypeStrings()) {
        partType t = partTypeFromString(s);
        if (all || !isExtendedType(t) || isExtendedValid(t)) out.push_back(t);
    }
}

partType partTypeSet::partTypeFromString(qx::string text) {
    partType t;
    std::vector<qx::string> pieces, words;
    text.splitAt(u':', pieces, true);
    if (!pieces.empty()) {
        pieces[0].splitAt(u'_', words, false);
        if (words.size() == 2) {
            const uint16_t construction = words[1].lower() == u"bridge" ? 1 : 0;
            const qx::string name = words[0].lower();
            uint16_t index = 0;
            for (uint16_t i = 0; i < kCatalogue.size(); ++i)
                if (name == kCatalogue[i].name) { index = i; break; }
            t.value = static_cast<uint16_t>(index + kBridge * construction);
        }
    }
    if (pieces.size() >= 2) t.label = pieces[1];
    return t;
}

qx::string partTypeSet::partTypeString(partType type) {
    const uint16_t index = typeIndex(type.value);
    qx::string s(index < kCatalogue.size() ? kCatalogue[index].name : u"");
    s += u'_';
    if (type.value < kBridge) s += u"single";
    else if ((type.value >> 12) == 1) s += u"bridge";
    if (!type.label.empty()) {
        s += u':';
        s += type.label;
    }
    return s;
}

qx::locString partTypeSet::partTypeLocString(partType type) {
    const qx::string s = partTypeString(partType{type.value, qx::string()});
    const qx::string key = u"Dental_" + s;
    return qx::locString(key.c_str(), s.c_str());
}

partType partTypeSet::partTypeFromValue(int32_t value) {
    std::vector<partType> all;
    allPartTypes(all, true);
    for (const auto& t : all)
        if (static_cast<int32_t>(t.value) == value) return t;
    return partType{};
}

bool partTypeSet::isValidPartTypeValue(int32_t value) {
    std::vector<partType> all;
    allPartTypes(all, true);
    for (const auto& t : all)
        if (static_cast<int32_t>(t.value) == value) return true;
    return false;
}

bool partTypeSet::isExtendedType(const partType& type) {
    const uint16_t index = typeIndex(type.value);
    return index >= kFirstExtended && index <= kLastExtended;
}

void partTypeSet::initSuppressedTypes(const std::vector<qx::string>& names) {
    std::vector<qx::string>& list = suppressed();
    if (&names != &list) list = names;
    for (auto& n : list) {
        n.deleteLeading(u" \t");
        n.deleteTrailing(u" \t");
        n.toLower();
    }
}

const std::vector<qx::string>& partTypeSet::suppressedTypes() { return suppressed(); }

} // namespace qxdentalbase
