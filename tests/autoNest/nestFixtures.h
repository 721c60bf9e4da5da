// Small builders for the nesting tests: polylines, a blank model and parts.
#pragma once
#include <cmath>
#include <vector>
#include "qxDental/blankModel.h"
#include "qxGeo/polyline2d.h"

namespace nestfx {

inline qxGeo::polyline2d square(double cx, double cy, double side)
{
    const double h = side / 2;
    return qxGeo::polyline2d({{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}});
}

inline qxGeo::polyline2d rectangle(double x0, double y0, double x1, double y1)
{
    return qxGeo::polyline2d({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

inline qxGeo::polyline3d flat(const qxGeo::polyline2d& p, double z = 0)
{
    qxGeo::polyline3d out;
    for (const qxGeo::point2d& q : p) out.addPoint(qxGeo::point3d(q.x(), q.y(), z));
    return out;
}

// The area a square of side a has once grown by d with round corners.
inline double grownSquareArea(double a, double d) { return (a + 2 * d) * (a + 2 * d) - (4 - M_PI) * d * d; }

// Chords within 0.01 of the arc lose a little area along the 2 pi d of arc; small radii get
// few chords, so the bound is generous.
inline double arcSlack(double d) { return 0.1 * d + 1e-6; }

inline double absArea(const qxGeo::polyline2d& p) { return std::fabs(p.signedArea()); }

// A blank of the given outline and nesting outline in a fixture of a type with these properties.
struct model {
    qx::refPtr<qxdental::blankModel> blankModel{new qxdental::blankModel};
    qx::refPtr<qxdental::fixture> fixture{new qxdental::fixture};
    qx::refPtr<qxdental::fixtureType> type{new qxdental::fixtureType};
    qx::refPtr<qxdental::fixtureTypeProperties> properties{new qxdental::fixtureTypeProperties};
    qx::refPtr<qxdental::blank> blank{new qxdental::blank};
    qx::refPtr<qxdental::blankGeometry> geometry{new qxdental::blankGeometry};

    model(const qxGeo::polyline2d& outline, const qxGeo::polyline2d& nesting)
    {
        geometry->setOutline(outline);
        geometry->setNestingOutline(nesting);
        qx::refPtr<qxdental::blankType> bt(new qxdental::blankType);
        bt->setGeometry(geometry);
        blank->setType(bt);
        blank->setHeights(0, 20);
        type->setProperties(properties);
        fixture->setType(type);
        blankModel->setFixture(fixture, 0);
        blankModel->setBlank(blank);
    }
    template <class T> void set(const char16_t* key, T value) { properties->setProperty(key, qx::genericValue(value)); }
};

} // namespace nestfx
