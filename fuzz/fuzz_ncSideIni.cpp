// The INI files of the side files, each read from the same bytes: "cvMaterialTypes.ini" (the
// material type), the post-processor's ".ver" (the machining order) and "cvMachineSetting.ini"
// (the cut machine of the viewer job file).
#include "ncOutput/infoFiles.h"
#include "ncOutput/machiningOrder.h"
#include "ncOutput/viewerJobFile.h"
#include "ncSideRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ncout::runView run = ncfuzz::sideView();
    ncfuzz::write("cvMaterialTypes.ini", data, size);
    ncfuzz::write("cvMachineSetting.ini", data, size);
    run.outputFolder.create(true);
    ncfuzz::write("out/pp.ver", data, size);
    try {
        ncout::materialTypeName(u"Zr", ncfuzz::folder());
        ncout::machiningOrderDocument(run, qx::timestamp(), u"u");
    } catch (const qx::exception&) {
    }
    // Every failure of the build becomes its message.
    ncout::buildViewerJobFile(run, nullptr);
    qx::file(ncfuzz::folder(), u"blank.lx").remove();
    return 0;
}
