/*
 * Appends a model's meshes to the calculation folder's mesh file, once per model. The "parts" file
 * lists the models already done: it is read first, a listed model returns at once, and a new one
 * is entered only after its meshes are written. A failed write therefore leaves the model
 * unlisted, and a later call tries again.
 */
#include "ncOutput/modelMeshes.h"
#include <memory>
#include "ncOutput/messages.h"
#include "ncOutput/wholeFiles.h"
#include "qx/config.h"
#include "qxGeo/file3df.h"

namespace ncout {

bool storeModelMeshes(const qx::refPtr<qxdental::iModelContext>& model,
                      const std::vector<qx::refPtr<qxdental::iStockContext>>& stocks, const qx::directory& calcFolder,
                      writtenModels& held, qx::iMessageTarget* target) {
    const qx::file partsFile(calcFolder, u"parts");
    // Read for every job but changed only when a model is added: parsed only when it changed.
    std::shared_ptr<const qx::configStructure> parts;
    try {
        parts = qx::readKeyValueFileKept(partsFile, false);
    } catch (const qx::fileNotFoundException&) {
        parts = std::make_shared<const qx::configStructure>();
    }
    const qx::string key = writtenModels::key(model.get());
    int written = 0;
    if (const int listed = parts->sectionIdx(u"writtenParts"); listed >= 0)
        parts->section(static_cast<size_t>(listed)).getValue(key, written);
    if (written != 0) return true;
    if (qx::sharedPtr<qxGeo::mesh3d> mesh = model->mesh()) {
        const qx::file meshFile(calcFolder, u"parts.3df");
        try {
            qxGeo::matrix3d placement;
            // An index outside the list, or a null stock, leaves placement as constructed.
            const int index = model->stockIndex();
            if (index >= 0 && static_cast<size_t>(index) < stocks.size() && stocks[index])
                placement = stocks[index]->transformation();
            // The writer puts the file in place only when complete: a failure leaves it as it was.
            qxGeo::file3dfWriter writer(meshFile, meshFile.exists(), true);
            qxGeo::writeMeshTo3df(*mesh, writer, placement);
            for (auto set : {model->meshSetA(), model->meshSetB()})
                if (set) qxGeo::writeMeshTo3df(*set, writer, placement);
            writer.close();
        } catch (const std::exception&) {
            sendError(target, u"Msg_EWriteCalcLx", u"** Error writing calculation specific Lumetra import file");
            return false;
        }
        model->afterMeshExport();
    }
    // The parsed file is shared and const, so the new entry goes into a copy. A model without a
    // mesh is listed as well.
    qx::configStructure listed = *parts;
    listed.section(u"writtenParts", true).setValue(key, u"1");
    writeIni(partsFile, listed);
    // The key is formed from the model's pointer, which identifies the model only while it lives.
    held.hold(model);
    return true;
}

} // namespace ncout
