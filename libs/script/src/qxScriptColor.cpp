// The colour module: colour values from red, green and blue parts, and the named colours.
// Scripts see the packed 32-bit colour value (script ulong), never a colour object.
#include <cstdint>
#include "qxScriptModuleBase.h"

namespace qx::script {

namespace {

// A colour packed as the host's colour references are: red in the low byte, then green,
// then blue; the top byte stays zero.
class rgbColor {
public:
    void setRGB(uint8_t red, uint8_t green, uint8_t blue) {
        mValue = uint32_t(red) | (uint32_t(green) << 8) | (uint32_t(blue) << 16);
    }
    uint32_t colorValue() const { return mValue; }
private:
    uint32_t mValue = 0;
};

template <uint8_t R, uint8_t G, uint8_t B>
rgbColor fixedColor() {
    rgbColor c;
    c.setRGB(R, G, B);
    return c;
}

// Stores without a new holder: a result that holds a value keeps its type.
bool storeColor(const rgbColor& c, qx::genericValue& result) {
    try {
        return result.setValue(static_cast<qx::ulong32>(c.colorValue()));
    } catch (...) {
        return false;
    }
}

} // namespace

// rgb_make(red, green, blue): each part taken modulo 256.
class rgb_make : public cloneable<rgb_make> {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag) {
        if (params.size() < 3) throw numParamsException(u"rgb_make", 3);
        rgb_make* s = new rgb_make;
        for (int i = 0; i < 3; ++i)
            s->mParts[i].reset(builtin::makeOperand(s, params[i], parseFlag, u"rgb_make::createFrom: error parsing \"%s\""));
        return s;
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        static const char16_t* const missing[3] = {u"Error getting value for red", u"Error getting value for green",
                                                   u"Error getting value for blue"};
        unsigned int parts[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            if (!builtin::readOperand(mParts[i], context, parts[i])) execError(this, u"%s", missing[i]);
        rgbColor c;
        c.setRGB(static_cast<uint8_t>(parts[0] & 0xFF), static_cast<uint8_t>(parts[1] & 0xFF),
                 static_cast<uint8_t>(parts[2] & 0xFF));
        if (!storeColor(c, result)) execError(this, u"Error executing qx::rgbColor");
    }

private:
    rgb_make() = default;
    operand mParts[3];
};

// A named colour; parameters are ignored.
class rgb_const : public cloneable<rgb_const> {
public:
    using colorFunction = rgbColor (*)();
    static statement* createFrom(colorFunction fn) { return new rgb_const(fn); }

    void execute(codecontext&, qx::genericValue& result) const override {
        if (!storeColor(mFunction(), result)) execError(this, u"Error executing function call");
    }

private:
    explicit rgb_const(colorFunction fn) : mFunction(fn) {}
    colorFunction mFunction;
};

namespace {

template <rgb_const::colorFunction F>
statement* namedColor(const builtin::moduleName&, const std::vector<qx::string>&, const std::vector<qx::string>&,
                      int) {
    return rgb_const::createFrom(F);
}

// The module's names: rgb_make and the named colours.
constexpr builtin::moduleName kNames[] = {
    {u"rgb_make", &builtin::positional<rgb_make>},
    {u"red", &namedColor<&fixedColor<255, 0, 0>>},
    {u"green", &namedColor<&fixedColor<0, 255, 0>>},
    {u"blue", &namedColor<&fixedColor<0, 0, 255>>},
    {u"yellow", &namedColor<&fixedColor<255, 255, 0>>},
    {u"magenta", &namedColor<&fixedColor<255, 0, 255>>},
    {u"cyan", &namedColor<&fixedColor<0, 255, 255>>},
    {u"white", &namedColor<&fixedColor<255, 255, 255>>},
    {u"black", &namedColor<&fixedColor<0, 0, 0>>},
};

} // namespace

statement* createScriptColor(const qx::string& name, const std::vector<qx::string>& types,
                             const std::vector<qx::string>& params, int parseFlag) {
    return builtin::createByName(kNames, name, types, params, parseFlag);
}

} // namespace qx::script
