/*
 * A screw channel as a row of cylinders and a row of boundary curves, both running from the cavity
 * side at the front to the occlusal side at the back. Callers must add them in that order. Asking
 * for a missing one throws, while adding or exchanging a null curve does nothing.
 */
#include "qxDentalpart/screwChannel.h"
#include "qxGeo/polylinefactory.h"

namespace qxdental {

namespace {

[[noreturn]] void missing(const char16_t* what) {
    qx::locString m(u"Msg_EScrewChannelMissing", u"The screw channel has no [What].");
    m.params().set(u"What", qx::string(what));
    throw qx::exception(m);
}

// The rim of a cylinder at its base, in its frame.
screwChannel::boundary baseRim(const qxGeo::cylinder& c) {
    auto rim = qx::makeShared<qxGeo::polyline3d>();
    // Without a section the result is an empty curve, not null.
    if (!c.section()) return rim;
    qxGeo::polylinefactory::generateShapePolyline(*c.section(), 0.01, *rim);
    const qxGeo::vector3d z = c.axis().normalized();
    // Taking off the part along z squares x to the axis: z (0,0,1) and x (1,0,1) give (1,0,0). If
    // x runs along z nothing is left to normalise, and another direction across the axis is
    // chosen.
    qxGeo::vector3d x = c.xDirection() - z * c.xDirection().dot(z);
    if (!x.normIt()) x = qxGeo::matrix3d().setFromArbitraryAxis(z) * qxGeo::vector3d::kXAxis;
    qxGeo::matrix3d frame;
    frame.setCoordSystem(c.centre(), x, z.cross(x), z);
    rim->transformBy(frame);
    return rim;
}

} // namespace

const qx::metamodel::classInfo& screwChannel::classInformation() {
    static const qx::metamodel::classInfo info(u"screwChannel", {
        {u"hint_name", typeid(std::vector<qx::string>)},
        {u"hint_position", typeid(std::pair<qxGeo::matrix3d, bool>)},
    });
    return info;
}

screwChannel::screwChannel() : domainObject(&classInformation()) {}

qx::refPtr<screwChannel> screwChannel::create() { return qx::refPtr<screwChannel>(new screwChannel()); }

// The first cylinder overrides the axis that was set, so deleting it can change the answer.
qxGeo::vector3d screwChannel::mainAxis() const {
    return mCylinders.empty() ? mMainAxis : mCylinders.front().axis().normalized();
}

qxGeo::cylinder screwChannel::cylinderAt(size_t i, bool fromOcclusal) const {
    if (i >= mCylinders.size()) missing(u"cylinder of that index");
    // Of three cylinders, index 0 from the occlusal side is element 2. The check above keeps the
    // subtraction from wrapping.
    return fromOcclusal ? mCylinders[mCylinders.size() - 1 - i] : mCylinders[i];
}

void screwChannel::deleteFirstSubChannel() {
    if (!mCylinders.empty()) mCylinders.erase(mCylinders.begin());
}

void screwChannel::deleteLastSubChannel() {
    if (!mCylinders.empty()) mCylinders.pop_back();
}

screwChannel::boundary screwChannel::cavBoundary(bool createIfMissing) const {
    if (!mBoundaries.empty() && mBoundaries.front()) return mBoundaries.front();
    // The rim made here is not stored, so the next call builds it again.
    if (createIfMissing && !mCylinders.empty()) return baseRim(mCylinders.front());
    missing(u"cavity-side boundary");
}

// With a single boundary this is the cavity-side one as well, and exchanging either side replaces
// both.
screwChannel::boundary screwChannel::occBoundary() const {
    if (mBoundaries.empty() || !mBoundaries.back()) missing(u"occlusal-side boundary");
    return mBoundaries.back();
}

void screwChannel::addChannelBoundary(const boundary& b) {
    if (b) mBoundaries.push_back(b);
}

void screwChannel::exchangeCavBoundary(const boundary& b) {
    if (!b) return;
    if (mBoundaries.empty()) mBoundaries.push_back(b);
    else mBoundaries.front() = b;
}

void screwChannel::exchangeOccBoundary(const boundary& b) {
    if (!b) return;
    if (mBoundaries.empty()) mBoundaries.push_back(b);
    else mBoundaries.back() = b;
}

screwChannel::boundary screwChannel::angledScrewChannelBoundariesAt(size_t j) const {
    if (j >= mAngled.size() || !mAngled[j]) missing(u"angled-part boundary of that index");
    return mAngled[j];
}

void screwChannel::addAngledScrewChannelBoundary(const boundary& b) {
    if (b) mAngled.push_back(b);
}

} // namespace qxdental
