// Preparation (margin) lines of one tooth, by reconstruction and implant type, and the
// polyline reader of "vec3" lists.
#include <cmath>
#include "caseXml.h"
#include "elementReaders.h"
#include "partFields.h"
#include "partLoaderExocad.h"
#include "qx/convert.h"
#include "qx/system.h"
#include "qx/logObject.h"
#include "qxDentalpart/partType.h"
#include "qxGeo/logObjects.h"
#include "qxappBase/appGlobals.h"

namespace qxdental {

// Assigns `out` only when a whole line was read. An absent element or fewer than two points is no
// error and leaves `out` alone, so callers start with a null pointer and test it; a point with a
// missing or unreadable coordinate throws.
void readPolyline(const casexml::node& element, qx::sharedPtr<qxGeo::polyline3d>& out) {
    if (!element) return;
    const std::vector<casexml::node> points = casexml::childrenNamed(element, u"vec3");
    if (points.size() < 2) return;
    auto poly = qx::makeShared<qxGeo::polyline3d>();
    // One place more than the points read, for the one that closing the line may add.
    poly->reserve(points.size() + 1);
    static const char16_t* const names[3] = {u"x", u"y", u"z"};
    for (const casexml::node& p : points) {
        casexml::node c[3];
        for (int k = 0; k < 3; ++k)
            if (!(c[k] = casexml::child(p, names[k]))) throw qx::missingXMLNodeError(names[k]);
        double v[3];
        for (int k = 0; k < 3; ++k)
            if (!finiteNumber(c[k]->text(), v[k])) throw qx::invalidXMLNodeError(names[k]);
        poly->addPoint(qxGeo::point3d(v[0], v[1], v[2]));
    }
    // Points A, B, C, A already form a closed line and stay four points, while A, B, C still has
    // to be closed. Two points never count as closed, even if they are equal.
    const bool closedAlready = poly->nrOfPoints() > 2 &&
                               poly->pointAt(0).isEqualTo(poly->pointAt(poly->nrOfPoints() - 1), 1e-12);
    if (!closedAlready) poly->close(1e-12);
    out = poly;
}

namespace {

// The optional vector child `name`; the null vector when absent.
qxGeo::vector3d optionalVector(const casexml::node& tooth, const char16_t* name, bool* present = nullptr) {
    qxGeo::vector3d v;
    const bool found = readOptionalVector(tooth, name, v);
    if (present) *present = found;
    return v;
}

// Holds what the branches of createMarginLine share, so that each one states only child name, type
// and direction. It keeps references to the tooth and the part and must not outlive them.
struct lineMaker {
    const casexml::node& tooth;
    part& target;
    bool anyCaseFlag;

    // A line of `type` from polyline child `name`; direction only when given; the undercut
    // mark when `undercutRule` and a direction was set while any case flag is on.
    void make(const char16_t* name, int type, const qxGeo::vector3d* direction, bool undercutRule) const {
        const casexml::node e = casexml::child(tooth, name);
        // A tooth without this polyline, or with one too short to use, simply gets no line;
        // neither case is an error.
        if (!e) return;
        qx::sharedPtr<qxGeo::polyline3d> poly;
        readPolyline(e, poly);
        if (!poly) return;
        qx::refPtr<prepLine> line = prepLine::create(qx::const_sharedPtr<qxGeo::polyline3d>(poly), false);
        line->setPreparationType(type);
        // A null pointer means that the document gave no axis. The line then keeps its own
        // default, and the undercut mark is left out whatever the flags say.
        if (direction) {
            line->setInsertionDirection(*direction);
            if (undercutRule && anyCaseFlag) line->setUndercut(true);
        }
        target.addPrepLine(line);
    }
};

void dumpThimbleAxis(qxlog::logger* log, const casexml::node& tooth) {
    const casexml::node e = casexml::child(tooth, u"AxisThimbleCrownBottom");
    if (!e || !log->isLoggingAllowed(qxlog::debug)) return;
    qxGeo::vector3d v;
    readVectorElement(e, v);
    qx::string text;
    qx::dtconvert(text, v);
    qxlog::log_debug(log, u"", __FILE__, __LINE__, "partLoaderExocad::createMarginLine",
                     qxlog::logStringToTxt::create(u"\\partLoaderExocad\\createMarginLine\\toothnumber.txt",
                                                   u"axisThimbleCrownBottom: " + text + u"\n\n", true));
}

// The overpress margin, when the tooth has one; the "margin_overpress" setting says whether
// it is a coping's.
void overpressMargin(const lineMaker& make, const casexml::node& tooth) {
    bool present = false;
    // The line takes the reverse of the stored axis. If the axis is absent, d is a null vector,
    // and passing nullptr below keeps it off the line.
    const qxGeo::vector3d d = -optionalVector(tooth, u"axisoverpress", &present);
    const casexml::node e = casexml::child(tooth, u"marginoverpress");
    qx::sharedPtr<qxGeo::polyline3d> probe;
    readPolyline(e, probe);
    // The polyline is read once beforehand, so the setting is looked up only if there is a line to
    // classify. "coping" makes it type 1, any other value type 2.
    if (probe) {
        const bool coping = appGlobals::instance().value(u"margin_overpress").lower() == u"coping";
        make.make(u"marginoverpress", coping ? 1 : 2, present ? &d : nullptr, false);
    }
}

// An abutment's (or implant tooth's) emergence profile and implant geometry, along the implant
// axis or else the screw axis, and its thimble crown margin when there is one.
void implantMargins(qxlog::logger* log, const lineMaker& make, const casexml::node& tooth) {
    bool hasImplant = false, hasScrew = false, present = false;
    const qxGeo::vector3d implant = optionalVector(tooth, u"AxisImplant", &hasImplant);
    const qxGeo::vector3d screw = optionalVector(tooth, u"axisscrew", &hasScrew);
    const qxGeo::vector3d d = -(hasImplant ? implant : screw);
    // Type 8 is what removeEmergenceCurves later looks for, so the two places must agree on it.
    make.make(u"marginemergenceprofile", 8, hasScrew ? &d : nullptr, false);
    make.make(u"marginimplantgeometry", 4, hasScrew ? &d : nullptr, false);
    if (casexml::child(tooth, u"MarginThimbleCrown")) {
        dumpThimbleAxis(log, tooth);
        const qxGeo::vector3d bottom = optionalVector(tooth, u"AxisThimbleCrownBottom", &present);
        make.make(u"MarginThimbleCrown", 32, present ? &bottom : nullptr, true);
    }
}

// An absent axis comes back as the null vector, whose length fails the test, so the part keeps the
// direction it had. The axis is used as stored, not reversed.
void occlusalFromEndoPost(part& p, const casexml::node& tooth) {
    const qxGeo::vector3d v = optionalVector(tooth, u"AxisEndoCrownPost");
    if (!qx::dblEq(v.length(), 0, 1e-4)) p.setOcclusalInsertionDirection(v);
}

// Writes all lines the part holds so far, including those of teeth handled earlier, numbered from
// 1. The caller checks the log level.
void dumpPrepLines(qxlog::logger* log, part& p) {
    int n = 1;
    for (const qx::refPtr<prepLine>& l : p.prepLines())
        qxlog::log_debug(log, u"", __FILE__, __LINE__, "partLoaderExocad::createMarginLine",
                         qxGeo::logPoly3dToBnd::create(u"\\partLoaderExocad\\createMarginLine\\" +
                                                           qx::toString(static_cast<long long>(n++)) + u"_pPrep.bnd",
                                                       readPoly(*l)));
}

} // namespace

// Adds the lines of one tooth to the part. The first branch that fits decides alone, so the order
// sets the priority: the reconstruction text for inlays, veneers and prosthetic teeth comes before
// the kind of part, and overpress comes before abutment. Afterwards some branches also set the
// part's occlusal direction. A tooth without "ReconstructionType" throws before any line is added.
void partLoaderExocad::createMarginLine(const casexml::node& tooth, qx::refPtr<part> p, const bool& biteSplint,
                                        const bool& biteSplintTooth, const bool& lowerDenture,
                                        const bool& upperDenture) {
    qxlog::logger* log = qxlog::logManager::getLogger(u"partLoaderExocad::createMarginLine");
    const bool overpress = isOverpress(p), abutment = isAbutment(p), thimbleSub = isThimbleSubstructure(p),
               thimbleSupra = isThimbleSuprastructure(p), postAndCore = isPostAndCore(p), bridge = isBridge(p);
    const casexml::node implantType = casexml::child(tooth, u"ImplantType");
    // "ImplantType" is optional. The value "withoutabutment" sends a tooth to the implant margins
    // even if the part is no abutment.
    const bool withoutAbutment = implantType && implantType->text().lower() == u"withoutabutment";
    const casexml::node reconstruction = casexml::child(tooth, u"ReconstructionType");
    if (!reconstruction) throw qx::missingXMLNodeError(u"ReconstructionType");
    const qx::string kind = reconstruction->text().lower();
    // Searches within the lowered text, so longer type names that contain the word are caught as
    // well.
    auto contains = [&](std::u16string_view s) { return kind.find(s) != qx::string::npos; };

    const lineMaker make{tooth, *p, biteSplint || biteSplintTooth || lowerDenture || upperDenture};
    bool present = false;
    bool occlusalFromAbutment = false;  // the first four branches

    // A veneer counts here only while its extended part type is in use. Otherwise it goes on to
    // the later branches, and if none of them fits, its "margin" becomes type 1 in the last one
    // instead of type 2.
    if (contains(u"inlay") || (contains(u"veneer") && partTypeSet::useExtendedParttypes(partType(partTypes::veneer)))) {
        const qxGeo::vector3d d = -optionalVector(tooth, u"axis", &present);
        make.make(u"margin", 2, present ? &d : nullptr, false);
        occlusalFromAbutment = true;
    } else if (contains(u"prosthetictooth") && !bridge) {
        // The pocket axis is used as stored, while the base axis below is reversed. `present` is
        // overwritten by each read, so each line must be made before the next axis is fetched.
        // Prosthetic teeth on a bridge don't come here but go on to the later branches.
        const qxGeo::vector3d pocket = optionalVector(tooth, u"axisprostheticbasepocket", &present);
        make.make(u"prostheticbasepocketmargin", 32, present ? &pocket : nullptr, false);
        const qxGeo::vector3d base = -optionalVector(tooth, u"axisprostheticbase", &present);
        make.make(u"prostheticbasemargin", 1, present ? &base : nullptr, false);
        occlusalFromAbutment = true;
    } else if (overpress) {
        overpressMargin(make, tooth);
        occlusalFromAbutment = true;
    } else if (abutment || withoutAbutment) {
        implantMargins(log, make, tooth);
        occlusalFromAbutment = true;
    } else if (postAndCore) {
        const qxGeo::vector3d* direction = nullptr;
        // Declared outside the inner block because `direction` may point to it until the line is
        // made.
        qxGeo::vector3d e;
        // The part's entry exists only where the document has a "ConstructionFileList".
        if (const casexml::node cam = entryChild(p, u"EstimatedDirectionForCAM")) {
            readVectorElement(cam, e);
            // A null vector gives no direction, so the line is then made without one.
            if (!qx::dblEq(e.length(), 0, 1e-8)) {
                e = -e;
                direction = &e;
            }
        }
        make.make(u"MarginEndoCrownPost", 2, direction, false);
        occlusalFromEndoPost(*p, tooth);
    } else if (thimbleSub) {
        if (casexml::child(tooth, u"MarginThimbleCrown")) {
            dumpThimbleAxis(log, tooth);
            // The substructure takes the axis as stored, whereas the suprastructure branch below
            // takes the same child reversed and reads its line from "margin" as type 1.
            const qxGeo::vector3d bottom = optionalVector(tooth, u"AxisThimbleCrownBottom", &present);
            make.make(u"MarginThimbleCrown", 32, present ? &bottom : nullptr, true);
        }
    } else if (thimbleSupra) {
        if (casexml::child(tooth, u"margin")) {
            dumpThimbleAxis(log, tooth);
            const qxGeo::vector3d bottom = -optionalVector(tooth, u"AxisThimbleCrownBottom", &present);
            make.make(u"margin", 1, present ? &bottom : nullptr, true);
        }
    } else {
        // The general case for all remaining teeth: one type 1 line against the stored axis,
        // marked as undercut if one of the four flags is on and the axis is present.
        const qxGeo::vector3d d = -optionalVector(tooth, u"axis", &present);
        make.make(u"margin", 1, present ? &d : nullptr, true);
    }

    // An abutment or post-and-core part can be caught by an earlier branch, for example through an
    // inlay tooth, and still needs its occlusal direction. The post-and-core branch isn't included
    // because it has already set its own.
    if (occlusalFromAbutment) {
        if (abutment) {
            const qxGeo::vector3d v = optionalVector(tooth, u"AxisAbutmentTop");
            // Reversed, unlike the endo post axis. Without "AxisAbutmentTop" the length is 0 and
            // the part's direction stays as it was.
            if (!qx::dblEq(v.length(), 0, 1e-4)) p->setOcclusalInsertionDirection(-v);
        } else if (postAndCore) {
            occlusalFromEndoPost(*p, tooth);
        }
    }

    if (log->isLoggingAllowed(qxlog::debug))
        dumpPrepLines(log, *p);
}

} // namespace qxdental
