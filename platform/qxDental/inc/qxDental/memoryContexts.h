// Stock and model contexts held in memory, for the host program and tests. Property names
// match without regard to case ("modelPath" finds "modelpath").
#pragma once
#include <map>
#include "qxDental/iModelContext.h"
#include "qxDental/iStockContext.h"

namespace qxdental {

// Entries are found by lower-case name, so a second set() under another spelling meets the same
// entry: after "modelPath", setting "MODELPATH" changes that value and adds no second one.
class QXDENTAL_API memoryProperties {
public:
    bool get(const qx::string& name, qx::genericValue& out) const;
    void set(const qx::string& name, const qx::genericValue& value);
    // Names as first set, with their values.
    std::vector<std::pair<qx::string, qx::genericValue>> all() const;
private:
    // The pair keeps the spelling beside the value, since the key has lost it and all() has to
    // return it.
    std::map<qx::string, std::pair<qx::string, qx::genericValue>> mValues; // by lower-case name
};

struct magazineSlot {
    int type = 0, id = 0;
    qx::string name;
    double radius = 0, length = 0, lifetime = 0;
};

class QXDENTAL_API memoryStockContext : public iStockContext, public qx::refObj {
public:
    bool getProperty(const qx::string& name, qx::genericValue& out) const override { return mProps.get(name, out); }
    qx::string stockName() const override { return mName; }
    // This override would hide the base's overload that takes text, so the using declaration below
    // brings it back into scope. Values seeded through properties() bypass this function and so do
    // not show up in written().
    bool setProperty(const qx::string& name, const qx::genericValue& value) override;
    qx::file postprocessorCallFile() const override { return mCallFile; }
    qx::string magazineName() const override { return mMagazine; }
    void magazinePositions(std::vector<int>& out) const override;
    bool magazineEntry(int position, bool& present, int& type, int& id, qx::string& name, double& radius,
                       double& length, double& lifetime) const override;
    qxGeo::matrix3d transformation() const override { return mTransformation; }
    using iStockContext::setProperty;
    void setTransformation(const qxGeo::matrix3d& m) { mTransformation = m; }

    void setStockName(const qx::string& n) { mName = n; }
    void setPostprocessorCallFile(const qx::file& f) { mCallFile = f; }
    void setMagazineName(const qx::string& n) { mMagazine = n; }
    // A slot already at this position is replaced whole. Positions are not checked and need not be
    // contiguous: setting 1 and 7 gives two entries, with nothing stored for 2 to 6.
    void setMagazineSlot(int position, const magazineSlot& slot) { mSlots[position] = slot; }
    // Properties set through setProperty (the plug-in's writes), in order.
    const std::vector<std::pair<qx::string, qx::genericValue>>& written() const { return mWritten; }
    memoryProperties& properties() { return mProps; }

private:
    memoryProperties mProps;
    qx::string mName, mMagazine;
    qx::file mCallFile;
    std::map<int, magazineSlot> mSlots;
    qxGeo::matrix3d mTransformation;
    std::vector<std::pair<qx::string, qx::genericValue>> mWritten;
};

class QXDENTAL_API memoryModelContext : public iModelContext, public qx::refObj {
public:
    // Counting instead of setting a flag lets a test see a second call, which would break the
    // interface's rule of one call per model.
    void afterMeshExport() override { ++mExports; }
    bool getProperty(const qx::string& name, qx::genericValue& out) const override { return mProps.get(name, out); }
    int stockIndex() const override { return mStockIndex; }
    qx::sharedPtr<qxGeo::mesh3d> mesh() const override { return mMesh; }
    qx::sharedPtr<qxGeo::mesh3dSet> meshSetA() const override { return mSetA; }
    qx::sharedPtr<qxGeo::mesh3dSet> meshSetB() const override { return mSetB; }
    // Replaces all three members: setMeshes(m) after setMeshes(m, a, b) leaves both sets empty,
    // because the defaults are assigned too.
    void setMeshes(qx::sharedPtr<qxGeo::mesh3d> mesh, qx::sharedPtr<qxGeo::mesh3dSet> a = {},
                   qx::sharedPtr<qxGeo::mesh3dSet> b = {}) {
        mMesh = mesh;
        mSetA = a;
        mSetB = b;
    }

    void setStockIndex(int i) { mStockIndex = i; }
    memoryProperties& properties() { return mProps; }
    int exportCount() const { return mExports; }

private:
    memoryProperties mProps;
    // A model that is never given an index belongs to the first stock.
    int mStockIndex = 0;
    int mExports = 0;
    qx::sharedPtr<qxGeo::mesh3d> mMesh;
    qx::sharedPtr<qxGeo::mesh3dSet> mSetA, mSetB;
};

} // namespace qxdental
