// The meshes of a calculation's models, each model once, in the calculation folder's
// "parts.3df"; the "parts" file lists the models already written.
#pragma once
#include <vector>
#include "ncOutput/writtenModels.h"
#include "qx/file.h"
#include "qx/messageTarget.h"
#include "qxDental/iStockContext.h"

namespace ncout {

// Writes the model's meshes, placed by its stock's transformation, unless "parts" lists the
// model already, and then lists it (a model without a mesh is listed too) and holds it. A
// failed mesh write sends "Msg_EWriteCalcLx", leaves the model unlisted and answers false.
bool storeModelMeshes(const qx::refPtr<qxdental::iModelContext>& model,
                      const std::vector<qx::refPtr<qxdental::iStockContext>>& stocks, const qx::directory& calcFolder,
                      writtenModels& held, qx::iMessageTarget* target);

} // namespace ncout
