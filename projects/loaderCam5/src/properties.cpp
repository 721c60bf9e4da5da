// Part type, shade, material and disc type.
#include <string_view>
#include <vector>
#include "loaderValues.h"
#include "partLoaderCAM5.h"

namespace qxdental {

namespace {

// Shades are spelled with a decimal dot, as in "A3.5", and isShade compares exactly, so shadeOf
// has to bring the text into this form before it asks.
const std::u16string_view kShades[] = {u"00", u"A1", u"A2", u"A3", u"A3.5", u"A4", u"B1",
                                       u"B2", u"B3", u"B4", u"C1", u"C2", u"C3", u"C4"};

// Disc placement: flags 1, 8 and 16.
constexpr int kFixedPosition = 1 | 8 | 16;

bool isShade(const qx::string& s) {
    for (std::u16string_view shade : kShades)
        if (s == shade) return true;
    return false;
}

// Null when neither jaw flag is set; setPartProperties then writes no blank type. The upper jaw
// wins if both are set.
const char16_t* blankTypeFor(const cam5LoadState& state) {
    if (state.upperJaw) return u"Ivotion-Bicolor-Upper";
    if (state.lowerJaw) return u"Ivotion-Bicolor-Lower";
    return nullptr;
}

} // namespace

// Job type 40 is decided before the jaw flags are looked at. On false, type is left as it was.
bool partTypeFor(const cam5LoadState& state, partType& type) {
    if (state.jobType == 40) type = partType(partTypes::crown.asBridge());
    else if (state.upperJaw) type = partType(partTypes::upperDenture);
    else if (state.lowerJaw) type = partType(partTypes::lowerDenture);
    else return false;
    return true;
}

// Takes the piece before the first slash, trims it and turns a decimal comma into a dot: "A3,5/x"
// gives "A3,5", then "A3.5", which is listed. A text that does not end as an entry of kShades
// gives an empty string, and the caller then sets no shade.
qx::string shadeOf(const qx::string& color) {
    std::vector<qx::string> pieces;
    color.splitAt(u'/', pieces, false);
    if (pieces.size() == 1) color.splitAt(u' ', pieces, false);
    if (pieces.empty()) return {};
    qx::string shade = pieces.front();
    shade.deleteLeading(u" \t");
    shade.deleteTrailing(u" \t");
    shade.replace(u",", u".");
    return isShade(shade) ? shade : qx::string();
}

// Empty when the job has no "ValidationSettings" or no "MaterialID" property in it; outside disc
// placement the caller then leaves the intended material unset.
qx::string materialOf(const qx::refPtr<qx::xmlNode>& job) {
    qx::string material;
    const qx::refPtr<qx::xmlNode> settings = job->getFirstChildNode(u"ValidationSettings", false);
    if (!settings) return material;
    for (const qx::refPtr<qx::xmlNode>& property : settings->children(u"Property")) {
        qx::string name;
        // A later "MaterialID" replaces an earlier one.
        if (property->getAttribute(u"name", name) && name == u"MaterialID") property->getAttribute(u"value", material);
    }
    return material;
}

// Reads state.fixedPosition, which placePart sets, so the part has to be placed before its
// properties are written.
void partLoaderCAM5::setPartProperties(const qx::refPtr<part>& p, const qx::refPtr<qx::xmlNode>& job,
                                       const cam5LoadState& state, qxlog::logger*) {
    // Without a derived type, the default type that createPart wrote is not touched here.
    if (partType type; partTypeFor(state, type)) setFieldValue(*p, u"parttype", type);

    if (const qx::refPtr<qx::xmlNode> color = job->getFirstChildNode(u"Color", false))
        if (const qx::string shade = shadeOf(color->text()); !shade.empty()) setFieldText(*p, u"intendedcolor", shade);

    const qx::string material = materialOf(job);
    if (state.fixedPosition) {
        // A disc job: the disc decides the material.
        setOptionalIntProperty(*p, u"fixedpos", kFixedPosition);
        if (const char16_t* blank = blankTypeFor(state)) setFieldText(*p, u"intendedblanktype", blank);
    } else if (!material.empty()) {
        setFieldValue(*p, u"intendedmaterial", std::vector<qx::string>{material});
    }
}

} // namespace qxdental
