// The dental part that the loaders build: its mesh (fixed at creation), additional meshes,
// named fields, optional properties, placement, and its ordered preparation lines, feature
// curves and pontic positions.
//
// Fields (set through domainObject::set, each exactly of its type):
//   "modelpath" qx::directory; "modelfile", "reffile", "name", "intendedcolor",
//   "intendedblanktype" qx::string; "parttype" partType; "intendedmaterial" std::vector<qx::string>.
//
// Threads: the mesh never changes after creation, so other threads may read it while the
// creating thread adds lines and properties; everything else belongs to one thread at a time.
#pragma once
#include <vector>
#include "qx/datetime.h"
#include "qx/file.h"
#include "qxDentalpart/featureCurve.h"
#include "qxDentalpart/orderData.h"
#include "qxDentalpart/partType.h"
#include "qxDentalpart/prepLine.h"
#include "qxDentalpart/screwChannel.h"
#include "qxGeo/mesh3d.h"

namespace qxdental {

// A further surface of a part (an oversize base, denture teeth), as the loaders hand it over.
struct additionalMesh {
    // A record stamped now, its two file entries empty.
    static qx::sharedPtr<additionalMesh> create(const qx::sharedPtr<qxGeo::mesh3d>& mesh, const qx::string& fileName,
                                                const qx::string& name) {
        auto r = qx::makeShared<additionalMesh>();
        r->mesh = mesh;
        r->time = qx::timestamp::now();
        r->fileName = fileName;
        r->name = name;
        return r;
    }
    qx::sharedPtr<qxGeo::mesh3d> mesh;
    qx::file file1, file2;
    qx::timestamp time;
    qx::string fileName;  // as the case files name it
    qx::string name;      // the surface's role: "offset", "teeth"
};

class QXDENTALPART_API part : public domainObject {
public:
    static qx::refPtr<part> create(const qx::sharedPtr<qxGeo::mesh3d>& mesh, int unitSystem);
    static qx::refPtr<part> create(const qx::sharedPtr<qxGeo::mesh3d>& mesh,
                                   const std::vector<qx::sharedPtr<additionalMesh>>& additional, int unitSystem);
    static const qx::metamodel::classInfo& classInformation();

    qx::const_sharedPtr<qxGeo::mesh3d> mesh() const { return mMesh; }
    int unitSystem() const { return mUnitSystem; }
    const std::vector<qx::sharedPtr<additionalMesh>>& additionalMeshes() const { return mAdditional; }
    // Marks the additional mesh of that role as shown; the names in the order given.
    void addVisibleAdditionalMesh(const qx::string& name);
    const std::vector<qx::string>& visibleAdditionalMeshes() const { return mVisible; }

    // Optional properties: texts and matrices by name; a later set replaces the value.
    void setOptionalProperty(const qx::string& name, const qx::string& text);
    void setOptionalProperty(const qx::string& name, const qxGeo::matrix3d& m);
    // False, out untouched, when the property is not set.
    bool getOptionalProperty(const qx::string& name, qx::genericValue& out) const;
    const qx::genericSet& optionalProperties() const { return mOptional; }

    const qxGeo::matrix3d& baseTransformation() const { return mBase; }
    void setBaseTransformation(const qxGeo::matrix3d& m) { mBase = m; }
    const qxGeo::vector3d& buccalDirection() const { return mBuccal; }
    void setBuccalDirection(const qxGeo::vector3d& d) { mBuccal = d; }
    const qxGeo::vector3d& occlusalDirection() const { return mOcclusal; }
    void setOcclusalDirection(const qxGeo::vector3d& d) { mOcclusal = d; }
    void setOcclusalInsertionDirection(const qxGeo::vector3d& d) { mOcclusal = d; }

    const std::vector<qx::refPtr<prepLine>>& prepLines() const { return mPrepLines; }
    void addPrepLine(const qx::refPtr<prepLine>& l) { if (l) mPrepLines.push_back(l); }
    // Takes the line off (its last entry, should it have been added twice); false when the line
    // is not the part's.
    bool deletePrepLine(const qx::refPtr<prepLine>& l);
    // Element preparations: the lines of preparation type 1 (a margin of its own).
    size_t countElementPreps() const;
    // The abutment base that a line of type 8 (emergence profile) belongs to: the first line of
    // type 4 after it, before the next type-8 line. Empty for any other line or when there is none.
    qx::refPtr<prepLine> correspondingAbutmentBasePrepline(const qx::refPtr<prepLine>& l) const;
    const std::vector<qx::refPtr<featureCurve>>& featureCurves() const { return mFeatureCurves; }
    void addFeatureCurve(const qx::refPtr<featureCurve>& c) { if (c) mFeatureCurves.push_back(c); }
    // As deletePrepLine.
    bool deleteFeatureCurve(const qx::refPtr<featureCurve>& c);
    // The order object made with the part; empty when order objects are switched off.
    const qx::refPtr<orderData>& order() const { return mOrder; }

    // Screw channels in the order added; an empty one is not added.
    const std::vector<qx::refPtr<screwChannel>>& screwChannels() const { return mChannels; }
    void addScrewChannel(const qx::refPtr<screwChannel>& c) { if (c) mChannels.push_back(c); }
    // Implant interfaces: one per screw channel.
    size_t countImplantInterfaces() const { return mChannels.size(); }
    const std::vector<qx::refPtr<ponticPos>>& ponticPositions() const { return mPontics; }
    void addPonticPos(const qx::refPtr<ponticPos>& p) { if (p) mPontics.push_back(p); }

private:
    part(const qx::sharedPtr<qxGeo::mesh3d>& mesh, int unitSystem);
    const qx::const_sharedPtr<qxGeo::mesh3d> mMesh;
    const int mUnitSystem;
    std::vector<qx::sharedPtr<additionalMesh>> mAdditional;
    std::vector<qx::string> mVisible;
    qx::genericSet mOptional;
    qxGeo::matrix3d mBase;
    qxGeo::vector3d mBuccal, mOcclusal;
    std::vector<qx::refPtr<prepLine>> mPrepLines;
    std::vector<qx::refPtr<featureCurve>> mFeatureCurves;
    std::vector<qx::refPtr<ponticPos>> mPontics;
    std::vector<qx::refPtr<screwChannel>> mChannels;
    qx::refPtr<orderData> mOrder = orderData::create();
};

} // namespace qxdental
