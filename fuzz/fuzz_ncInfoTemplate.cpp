// A ".cvi" template of any text filled with a calculation's values (the full placeholder set,
// per-tool and per-part lines included) and written into the output folder.
#include "ncOutput/infoFiles.h"
#include "ncSideRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ncout::runView run = ncfuzz::sideView();
    ncfuzz::write("t.cvi", data, size);
    std::vector<qx::file> written;
    try {
        ncout::writeFullInfoFiles(run, written);
    } catch (const qx::exception&) {
        return 0;
    }
    for (const qx::file& f : written) f.remove();
    return 0;
}
