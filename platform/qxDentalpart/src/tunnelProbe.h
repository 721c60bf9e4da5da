// The triangles of a mesh seen along one line, and the tunnels of that line.
#pragma once
#include <vector>
#include "qxGeo/mesh3d.h"

namespace qxdental::detail {

struct tunnel {
    double from = 0, to = 0;               // along the line
    bool openLow = false, openHigh = false;  // the ends leave the part (else a triangle blocks them)
    double radius = 0, taper = 0;          // taper in degrees
    std::vector<double> radii;             // nearest wall per sample, from `from` up by the step
};

class lineProbe {
public:
    // direction must be of unit length.
    lineProbe(const qxGeo::mesh3d& mesh, const qxGeo::point3d& origin, const qxGeo::vector3d& direction,
              double searchRadius, double step);
    // The near-triangle table goes back to the spares for the next probe, on any thread.
    ~lineProbe();
    lineProbe(lineProbe&&) = default;
    lineProbe& operator=(lineProbe&&) = default;

    qxGeo::point3d at(double t) const { return mOrigin + mDir * t; }
    // The tunnel through the sample at t: walking up (towards +direction) and, with down,
    // down from t. False when t is in no tunnel.
    bool tunnelAt(double t, bool up, bool down, tunnel& out) const;
    // The sample nearest to 0 that lies in a tunnel; false when none does.
    bool nearestTunnelSample(double& t) const;
    // Where the line crosses triangles, ascending.
    const std::vector<double>& crossings() const { return mCrossings; }
    // The extent of the triangles near the line; false when there are none.
    bool nearExtent(double& lo, double& hi) const;

private:
    struct nearTriangle {
        double t0, t1;      // extent along the line
        double t[3];        // corners along the line
        double x[3], y[3];  // corners seen along the line
    };
    struct slice {
        bool inside = false, crossed = false;
        double radius = 0;
    };
    slice sliceAt(double t) const;
    double radiusOver(const std::vector<double>& radii, size_t from, size_t to) const;

    qxGeo::point3d mOrigin;
    qxGeo::vector3d mDir, mE1, mE2;
    double mStep;
    double mLo = 0, mHi = 0;  // extent of the whole mesh along the line
    std::vector<nearTriangle> mNear;
    double mLongest = 0;  // the largest t1 - t0 of mNear, a little widened
    std::vector<double> mCrossings;
    // A slice's angle spans, its cuts' feet nearest to the line and their
    // count per cut; reused from slice to slice.
    mutable std::vector<std::pair<double, double>> mSpans, mFeet;
    mutable std::vector<int> mFeetPerCut;
};

} // namespace qxdental::detail
