// The host's stock and model contexts as the NC output tests build them.
#pragma once
#include "qxDental/memoryContexts.h"

using stockPtr = qx::refPtr<qxdental::memoryStockContext>;
using modelPtr = qx::refPtr<qxdental::memoryModelContext>;

// folder is the model's "modelPath", file its "modelName" (set when given).
inline modelPtr makeModel(const char16_t* name, const qx::string& folder, const qx::string& file = {}) {
    modelPtr m(new qxdental::memoryModelContext);
    m->properties().set(u"name", qx::genericValue(qx::string(name)));
    m->properties().set(u"modelPath", qx::genericValue(folder));
    if (!file.empty()) m->properties().set(u"modelName", qx::genericValue(file));
    return m;
}
