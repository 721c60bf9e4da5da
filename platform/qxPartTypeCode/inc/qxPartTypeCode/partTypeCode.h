// The 16-bit part-type code that the part model and the database library share: the type index
// in bits 0-11, the construction from bit 12 on (0 single, 1 bridge); with the type names by
// index and a named constant for each type.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qxdental {

class partTypeCode {
public:
    enum build : uint16_t { single = 0, bridge = 1 };
    static constexpr uint16_t kIndexMask = 0x0FFF;
    static constexpr unsigned kConstructionShift = 12;
    // Indexes 15 to 23 are the extended types, which an installation switches on.
    static constexpr uint16_t kFirstExtended = 15, kLastExtended = 23;

    constexpr partTypeCode() = default;
    // The index is not masked: one of 4096 or more spills into the construction.
    constexpr partTypeCode(uint16_t typeIndex, uint16_t how)
        : mValue(static_cast<uint16_t>(typeIndex | how << kConstructionShift)) {}
    static constexpr partTypeCode fromValue(uint16_t value) {
        partTypeCode c;
        c.mValue = value;
        return c;
    }

    constexpr uint16_t value() const { return mValue; }
    constexpr uint16_t index() const { return mValue & kIndexMask; }
    constexpr uint16_t construction() const { return static_cast<uint16_t>(mValue >> kConstructionShift); }
    constexpr partTypeCode asBridge() const { return {index(), bridge}; }
    constexpr bool isExtended() const { return index() >= kFirstExtended && index() <= kLastExtended; }

    // The type name of the index; empty above the catalogue.
    constexpr std::u16string_view name() const;
    // "single", "bridge", or empty for any other construction.
    constexpr std::u16string_view constructionWord() const {
        return construction() == single ? u"single" : construction() == bridge ? u"bridge" : u"";
    }
    // The string form without a label: crown_bridge.
    std::u16string text() const {
        std::u16string s(name());
        s += u'_';
        s += constructionWord();
        return s;
    }

    constexpr bool operator==(const partTypeCode&) const = default;

private:
    uint16_t mValue = 0;
};

// The type names by index.
inline constexpr std::array<std::u16string_view, 24> kPartTypeNames{
    u"cap",        u"capfine",      u"crown",        u"abutment",           u"abutmentcrown",   u"onlay",
    u"onlaycrown", u"telescope",    u"overpress",    u"test",               u"bitesplint",      u"model",
    u"modelstump", u"lowerdenture", u"upperdenture", u"lowerpartial",       u"upperpartial",    u"veneer",
    u"secondarytelescope", u"bitesplinttooth", u"reducedabutmentcrown", u"thimble", u"postandcore",
    u"redsuprastruct"};

constexpr std::u16string_view partTypeCode::name() const {
    return index() < kPartTypeNames.size() ? kPartTypeNames[index()] : std::u16string_view();
}

// Every type in its single construction; `asBridge()` gives the bridge.
namespace partTypes {
inline constexpr partTypeCode cap{0, partTypeCode::single};
inline constexpr partTypeCode capFine{1, partTypeCode::single};
inline constexpr partTypeCode crown{2, partTypeCode::single};
inline constexpr partTypeCode abutment{3, partTypeCode::single};
inline constexpr partTypeCode abutmentCrown{4, partTypeCode::single};
inline constexpr partTypeCode onlay{5, partTypeCode::single};
inline constexpr partTypeCode onlayCrown{6, partTypeCode::single};
inline constexpr partTypeCode telescope{7, partTypeCode::single};
inline constexpr partTypeCode overpress{8, partTypeCode::single};
inline constexpr partTypeCode test{9, partTypeCode::single};
inline constexpr partTypeCode biteSplint{10, partTypeCode::single};
inline constexpr partTypeCode model{11, partTypeCode::single};
inline constexpr partTypeCode modelStump{12, partTypeCode::single};
inline constexpr partTypeCode lowerDenture{13, partTypeCode::single};
inline constexpr partTypeCode upperDenture{14, partTypeCode::single};
inline constexpr partTypeCode lowerPartial{15, partTypeCode::single};
inline constexpr partTypeCode upperPartial{16, partTypeCode::single};
inline constexpr partTypeCode veneer{17, partTypeCode::single};
inline constexpr partTypeCode secondaryTelescope{18, partTypeCode::single};
inline constexpr partTypeCode biteSplintTooth{19, partTypeCode::single};
inline constexpr partTypeCode reducedAbutmentCrown{20, partTypeCode::single};
inline constexpr partTypeCode thimble{21, partTypeCode::single};
inline constexpr partTypeCode postAndCore{22, partTypeCode::single};
inline constexpr partTypeCode reducedSuprastructure{23, partTypeCode::single};
} // namespace partTypes

} // namespace qxdental
