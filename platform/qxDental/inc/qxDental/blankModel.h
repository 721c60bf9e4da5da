// A blank with its fixture slot and the parts already in it.
#pragma once
#include <vector>
#include "qx/guid.h"
#include "qxDental/blank.h"
#include "qxDental/fixture.h"
#include "qxDental/nestedPart.h"

namespace qxdental {

class QXDENTAL_API blankModel : public qx::refObj, public qx::iRefObj {
public:
    blankModel() : mId(qx::guid::create()) {}
    const qx::guid& id() const { return mId; }
    const fixtureSlotRef& fixture() const { return mFixture; }
    qx::refPtr<qxdental::blank> blank() const { return mBlank; }
    auto partsBegin() const { return mParts.begin(); }
    auto partsEnd() const { return mParts.end(); }

    void setId(const qx::guid& id) { mId = id; }
    void setFixture(qx::refPtr<qxdental::fixture> f, int slot) { mFixture = {f, slot}; }
    void setBlank(qx::refPtr<qxdental::blank> b) { mBlank = b; }
    // An empty pointer is kept as an empty entry.
    void addPart(qx::refPtr<nestedPart> p) { mParts.push_back(p); }

private:
    qx::guid mId;
    fixtureSlotRef mFixture;
    qx::refPtr<qxdental::blank> mBlank;
    std::vector<qx::refPtr<nestedPart>> mParts;
};

} // namespace qxdental
