/*
 * A part's mesh with its extra meshes, optional properties, prep lines and feature curves. The
 * lists keep their order, and the search for an abutment base line depends on it: lines belong
 * together by position.
 */
#include "qxDentalpart/part.h"
#include <algorithm>
#include <iterator>

namespace qxdental {

const qx::metamodel::classInfo& part::classInformation() {
    static const qx::metamodel::classInfo info(u"part", {
        {u"modelpath", typeid(qx::directory)},
        {u"modelfile", typeid(qx::string)},
        {u"reffile", typeid(qx::string)},
        {u"name", typeid(qx::string)},
        {u"parttype", typeid(partType)},
        {u"intendedcolor", typeid(qx::string)},
        {u"intendedmaterial", typeid(std::vector<qx::string>)},
        {u"intendedblanktype", typeid(qx::string)},
    });
    return info;
}

part::part(const qx::sharedPtr<qxGeo::mesh3d>& mesh, int unitSystem)
    : domainObject(&classInformation()), mMesh(mesh), mUnitSystem(unitSystem) {}

qx::refPtr<part> part::create(const qx::sharedPtr<qxGeo::mesh3d>& mesh, int unitSystem) {
    return qx::refPtr<part>(new part(mesh, unitSystem));
}

// Null entries are skipped, so this adds none to the list.
qx::refPtr<part> part::create(const qx::sharedPtr<qxGeo::mesh3d>& mesh,
                              const std::vector<qx::sharedPtr<additionalMesh>>& additional, int unitSystem) {
    qx::refPtr<part> p(new part(mesh, unitSystem));
    for (const auto& a : additional)
        if (a) p->mAdditional.push_back(a);
    return p;
}

void part::addVisibleAdditionalMesh(const qx::string& name) {
    if (std::find(mVisible.begin(), mVisible.end(), name) == mVisible.end()) mVisible.push_back(name);
}

void part::setOptionalProperty(const qx::string& name, const qx::string& text) {
    mOptional.setGenericValue(qx::scString(name), qx::genericValue(text), false);
}

void part::setOptionalProperty(const qx::string& name, const qxGeo::matrix3d& m) {
    mOptional.setGenericValue(qx::scString(name), qx::genericValue(m), false);
}

// Copies the value into out; when the name is not found, out stays as it was.
bool part::getOptionalProperty(const qx::string& name, qx::genericValue& out) const {
    const qx::genericValue* v = mOptional.find(qx::scString(name));
    if (!v) return false;
    out = *v;
    return true;
}

namespace {
// The last entry that holds it goes: a caller that takes every entry off from the last one
// then does so in linear time; from the first, each step moved all the others.
template <class T>
bool eraseOne(std::vector<qx::refPtr<T>>& v, const qx::refPtr<T>& x) {
    auto it = std::find(v.rbegin(), v.rend(), x);
    if (it == v.rend()) return false;
    // base() of a reverse iterator points one past its element, hence the step first. For a in [a,
    // b, a] the match is index 2, its base() is 3, and the next one's base() is 2, which is
    // erased.
    v.erase(std::next(it).base());
    return true;
}
} // namespace

bool part::deletePrepLine(const qx::refPtr<prepLine>& l) { return eraseOne(mPrepLines, l); }

// Entries are dereferenced unchecked, so the list must hold no null line.
size_t part::countElementPreps() const {
    return size_t(std::count_if(mPrepLines.begin(), mPrepLines.end(),
                                [](const qx::refPtr<prepLine>& l) { return l->preparationType() == 1; }));
}

// Looks for the first line of type 4 after l and before the next line of type 8. With types 8, 1,
// 4, 8, 4 the first 8 gets index 2 and the second index 4; with 8, 8, 4 the first gets null. A
// line that is not in the list or not of type 8 gets null too.
qx::refPtr<prepLine> part::correspondingAbutmentBasePrepline(const qx::refPtr<prepLine>& l) const {
    auto it = std::find(mPrepLines.begin(), mPrepLines.end(), l);
    if (it == mPrepLines.end() || (*it)->preparationType() != 8) return qx::refPtr<prepLine>();
    for (++it; it != mPrepLines.end() && (*it)->preparationType() != 8; ++it)
        if ((*it)->preparationType() == 4) return *it;
    return qx::refPtr<prepLine>();
}
bool part::deleteFeatureCurve(const qx::refPtr<featureCurve>& c) { return eraseOne(mFeatureCurves, c); }

} // namespace qxdental
