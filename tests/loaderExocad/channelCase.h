// Screw-channel cases: tooth elements with centres, axes and stored margins over blocks with
// tunnels, and a dump folder with the loaders' loggers switched on.
#pragma once
#include <stdlib.h>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>
#include <vector>
#include "../qxDentalpart/tunnelMeshes.h"
#include "caseFolder.h"
#include "qx/log.h"
#include "qxGeo/meshfactory.h"
#include "screwChannels.h"

namespace channelcase {

using qxGeo::point3d;
using qxGeo::vector3d;

inline std::string num(double d) {
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", d);
    return b;
}

inline std::string vecXml(const char* name, const vector3d& v) {
    return std::string("<") + name + "><x>" + num(v.x()) + "</x><y>" + num(v.y()) + "</y><z>" + num(v.z()) + "</z></" +
           name + ">";
}
inline std::string vecXml(const char* name, const point3d& p) { return vecXml(name, p.asVector()); }

inline std::string polyXml(const char* name, const std::vector<point3d>& pts) {
    std::string s = std::string("<") + name + ">";
    for (const point3d& p : pts) s += vecXml("vec3", p);
    return s + "</" + name + ">";
}

// A closed ring of 24 points about the axis through centre; bump lifts one point along the axis.
inline std::vector<point3d> ring(const point3d& centre, const vector3d& axis, double radius, double bump = 0) {
    const qxGeo::matrix3d f = qxGeo::matrix3d().setFromArbitraryAxis(axis);
    std::vector<point3d> pts;
    for (int k = 0; k <= 24; ++k) {
        const double a = 2 * std::numbers::pi * (k % 24) / 24;
        pts.push_back(centre + f * vector3d(std::cos(a), std::sin(a), 0) * radius);
    }
    pts[5] = pts[5] + axis.normalized() * bump;
    return pts;
}

// The radii of the stored margins: the stored channel shows them.
constexpr double rTop = 1.6, rSeat = 1.45, rBend = 1.2, rImplant = 2.0;

// The pieces of a tooth with a screw channel; empty texts are left out.
struct toothSpec {
    std::string number = "11";
    std::string kind = "Abutment";
    point3d center{0, 0, 8};
    vector3d screwAxis{0, 0, 1};
    bool implantAxis = true;
    vector3d implant{0, 0, 1};
    bool angledStart = false;
    point3d bend{0, 0, 4};
    bool top = true, bendMargin = true, seat = true, implantMargin = true;
    double seatBump = 0, implantBump = 0;
    std::string extra;

    std::string xml() const {
        std::string s = "<Tooth><Number>" + number + "</Number><ReconstructionType>" + kind + "</ReconstructionType>";
        s += vecXml("ScrewCenter", center) + vecXml("AxisScrew", screwAxis);
        if (implantAxis) s += vecXml("AxisImplant", implant);
        if (angledStart) s += vecXml("ScrewChannelStartAngulated", bend);
        const vector3d up = screwAxis.normalized(), down = implant.normalized();
        const point3d topCentre = bend + up * ((10 - bend.z()) / up.z());
        if (top) s += polyXml("MarginScrewOnTop", ring(topCentre, up, rTop));
        if (bendMargin) s += polyXml("MarginScrewAboveAngulatedBend", ring(bend, up, rBend));
        if (seat) s += polyXml("MarginScrewOnImplantGeometry", ring(bend - down * ((bend.z() - 1) / down.z()), down, rSeat, seatBump));
        if (implantMargin) s += polyXml("MarginImplantGeometry", ring(bend - down * ((bend.z() - 0.5) / down.z()), down, rImplant, implantBump));
        return s + extra + "</Tooth>";
    }
};

// A dump folder for one test, with every logger at debug; both undone afterwards.
struct dumpFolder : tempFolder {
    explicit dumpFolder(bool on = true) {
        ::setenv("CALVORA_LOG_DUMPDIR", (path + "/dumps").c_str(), 1);
        setAll(on ? qxlog::debug : qxlog::off);
    }
    ~dumpFolder() {
        setAll(qxlog::off);
        ::unsetenv("CALVORA_LOG_DUMPDIR");
    }
    // Named rules outlive a test: each logger a test may change is set again.
    static void setAll(int level) {
        for (const char16_t* name : {u"*", u"gCreateScrewhole", u"gLogChannelsBeforeMerge", u"gLogChannelsAfterMerge",
                                     u"gLogChannelCylinders", u"gLogChannelBoundaries", u"gCreateScrewholeWithMargins2",
                                     u"partLoaderExocad::loadScrewholeMargins"})
            qxlog::logManager::setLevel(name, level);
    }
    std::string dumps() const { return path + "/dumps"; }
    // Every file beneath a folder of the dumps, relative to it.
    std::set<std::string> filesIn(const std::string& folder) const {
        std::set<std::string> out;
        const std::filesystem::path base = dumps() + "/" + folder;
        if (!std::filesystem::exists(base)) return out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(base))
            if (e.is_regular_file()) out.insert(std::filesystem::relative(e.path(), base).string());
        return out;
    }
};

inline qx::refPtr<qxdental::part> partOf(const qxGeo::mesh3d& m) {
    return qxdental::part::create(qx::makeShared<qxGeo::mesh3d>(m), 0);
}

} // namespace channelcase
