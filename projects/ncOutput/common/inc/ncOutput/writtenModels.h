// The models whose meshes a calculation already wrote, keyed in the calculation folder's
// "parts" file by the model's address. Each model is held until the next calculation starts,
// so that a later model of the same calculation cannot take over a written model's address and
// key; a host that keeps the plug-in for every calculation must not keep every model with it.
#pragma once
#include <vector>
#include "qx/string.h"
#include "qxDental/iModelContext.h"

namespace ncout {

class writtenModels {
public:
    static qx::string key(const qxdental::iModelContext* model);
    void hold(const qx::refPtr<qxdental::iModelContext>& model) { mHeld.push_back(model); }
    void clear() { mHeld.clear(); }

private:
    std::vector<qx::refPtr<qxdental::iModelContext>> mHeld;
};

} // namespace ncout
