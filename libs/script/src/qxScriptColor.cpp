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
class rgb_make : public scriptbasestatement {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag) {
        if (params.size() < 3) throw numParamsException(u"rgb_make", 3);
        rgb_make* s = new rgb_make;
        for (int i = 0; i < 3; ++i)
            s->mParts[i].reset(builtin::makeOperand(s, params[i], parseFlag, u"rgb_make::createFrom: error parsing \"%s\""));
        return s;
    }

    statement* clone() const override { return new rgb_make(*this); }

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
    rgb_make(const rgb_make& o) : scriptbasestatement(o) {
        for (int i = 0; i < 3; ++i) mParts[i].reset(builtin::cloneOf(o.mParts[i]));
    }
    qx::autoPtr<valueProvider> mParts[3];
};

// A named colour; parameters are ignored.
class rgb_const : public scriptbasestatement {
public:
    using colorFunction = rgbColor (*)();
    static statement* createFrom(colorFunction fn) { return new rgb_const(fn); }

    statement* clone() const override { return new rgb_const(*this); }

    void execute(codecontext&, qx::genericValue& result) const override {
        if (!storeColor(mFunction(), result)) execError(this, u"Error executing function call");
    }

private:
    explicit rgb_const(colorFunction fn) : mFunction(fn) {}
    rgb_const(const rgb_const&) = default;
    colorFunction mFunction;
};

statement* createScriptColor(const qx::string& name, const std::vector<qx::string>&,
                             const std::vector<qx::string>& params, int parseFlag) {
    struct named {
        const char16_t* name;
        rgb_const::colorFunction fn;
    };
    static const named constants[] = {
        {u"red", &fixedColor<255, 0, 0>},       {u"green", &fixedColor<0, 255, 0>},
        {u"blue", &fixedColor<0, 0, 255>},      {u"yellow", &fixedColor<255, 255, 0>},
        {u"magenta", &fixedColor<255, 0, 255>}, {u"cyan", &fixedColor<0, 255, 255>},
        {u"white", &fixedColor<255, 255, 255>}, {u"black", &fixedColor<0, 0, 0>},
    };
    if (name == u"rgb_make") return rgb_make::createFrom(params, parseFlag);
    for (const named& c : constants)
        if (name == c.name) return rgb_const::createFrom(c.fn);
    return nullptr;
}

} // namespace qx::script
