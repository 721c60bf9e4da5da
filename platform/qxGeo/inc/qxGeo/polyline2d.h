// A sequence of points in the plane; as a contour it closes from the last point to the first.
#pragma once
#include <vector>
#include "qxGeo/boundBox2d.h"
#include "qxGeo/matrix2d.h"
#include "qxGeo/polyline3d.h"
#include "qxGeo/ray.h"

namespace qxGeo {

// +1 counter-clockwise (positive area, y up), -1 clockwise.
enum eCurveOrientation : int { kClockwise = -1, kCounterClockwise = 1 };

class QXGEO_API polyline2d {
public:
    polyline2d() = default;
    explicit polyline2d(std::vector<point2d> points) : mPoints(std::move(points)) {}

    void reserve(size_t n) { mPoints.reserve(n); }
    void addPoint(const point2d& p) { mPoints.push_back(p); }
    void clear() { mPoints.clear(); }
    size_t nrOfPoints() const { return mPoints.size(); }
    bool empty() const { return mPoints.empty(); }
    const point2d& pointAt(size_t i) const { return mPoints.at(i); }
    const std::vector<point2d>& points() const { return mPoints; }
    auto begin() const { return mPoints.begin(); }
    auto end() const { return mPoints.end(); }

    // Shoelace area of the closed contour: positive when counter-clockwise.
    double signedArea() const;
    // The orientation by the sign of the area; a contour without area counts as clockwise.
    eCurveOrientation orientation() const;
    // Reverses the points when they run the other way.
    void setOrientation(eCurveOrientation o);
    boundBox2d boundingBox() const;
    void transformBy(const matrix2d& m);

    // The contour moved outward by distance when it runs clockwise, inward when it runs
    // counter-clockwise (a negative distance the other way round), round joins, arc tolerance
    // tol. The result keeps the orientation; when an inward move splits the contour the largest
    // piece is kept, and nothing is left when it vanishes. False when out is empty. A long
    // distance coarsens tol to a millionth of it; one beyond the coordinate range of the region
    // operations throws qx::unexpectedErrorException.
    bool getOffset(double distance, double tol, polyline2d& out) const;
    // The convex hull, counter-clockwise, without collinear points.
    void getConvexHull(polyline2d& out) const;
    // The first point (smallest ray parameter >= 0) where the ray, mapped by m, meets the
    // closed contour. A ray without direction meets nothing. parameter gets the ray
    // parameter when given; tol is kept for the callers' sake.
    bool calculateNextIntersectionPoint(const ray& r, point2d& hit, const matrix2d& m, double* parameter,
                                        double tol) const;

    // x and y of every point, z dropped.
    static polyline2d projected(const polyline3d& p);

private:
    std::vector<point2d> mPoints;
};

using polyline2dList = std::vector<polyline2d>;

// Region operations. Each operand list is a region under the non-zero rule of its oriented
// contours (a contour and a reversed one inside it make a ring). Results: the outer
// boundaries (+1) by descending area, then the holes (-1) by descending area.
QXGEO_API void polyline_difference(const polyline2dList& a, const polyline2dList& b, polyline2dList& out);
QXGEO_API void polyline_intersection(const polyline2dList& a, const polyline2dList& b, polyline2dList& out);
QXGEO_API void polyline_union(const polyline2dList& a, polyline2dList& out);
// Area of a region given as above.
QXGEO_API double polyline_area(const polyline2dList& a);
// Whether the region holds the whole box, on the grid the operations use. Cheap where the
// region is small: a large contour whose box it holds lies wholly inside it.
QXGEO_API bool polyline_holds(const polyline2dList& region, const boundBox2d& box);

namespace polylinefactory {
// A counter-clockwise circle whose chords stay within tol of the arc (at least 8 points).
QXGEO_API polyline2d generateCircularPolyline(double radius, double tol, const point2d& centre);
} // namespace polylinefactory

} // namespace qxGeo
