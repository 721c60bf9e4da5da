// A sequence of points in space. A closed polyline repeats its first point at the end.
#pragma once
#include <cstddef>
#include <vector>
#include "qxGeo/matrix3d.h"
#include "qxGeo/plane3d.h"

namespace qxGeo {

class QXGEO_API polyline3d {
public:
    polyline3d() = default;
    explicit polyline3d(std::vector<point3d> points) : mPoints(std::move(points)) {}

    void reserve(size_t n) { mPoints.reserve(n); }
    void addPoint(const point3d& p) { mPoints.push_back(p); }
    void removeLastPoint() { if (!mPoints.empty()) mPoints.pop_back(); }
    void clear() { mPoints.clear(); }
    size_t nrOfPoints() const { return mPoints.size(); }
    bool empty() const { return mPoints.empty(); }
    const point3d& pointAt(size_t i) const { return mPoints.at(i); }
    const std::vector<point3d>& points() const { return mPoints; }
    auto begin() const { return mPoints.begin(); }
    auto end() const { return mPoints.end(); }

    // At least two points and the last equals the first within tol.
    bool isClosed(double tol) const;
    // Appends the first point unless the polyline is closed within tol already (two points
    // become three); an empty or one-point polyline stays as it is.
    void close(double tol);
    // Sum of the segment lengths.
    double length() const;
    void transformBy(const matrix3d& m);
    // The plane that holds the most points within tol (distance), and how many it holds.
    // Candidates: the plane through the centroid along the polyline's Newell normal, then
    // the planes through every point and the points a third and two thirds further on; the
    // first with the highest count wins. Points on one line lie in a plane across that line.
    // False, plane and count untouched, for fewer than three points or all points at one spot.
    bool mostRepresentedPlane(double tol, plane3d& plane, size_t& count) const;
    // The mean of the points mapped by m; the origin for an empty polyline.
    point3d barycenter(const matrix3d& m) const;
    // The same without a closing repeat: a last point exactly equal to the first is not counted.
    point3d regioncenter(const matrix3d& m) const;
    // Gives every point the height z.
    void setZComponent(double z);

private:
    std::vector<point3d> mPoints;
};

} // namespace qxGeo
