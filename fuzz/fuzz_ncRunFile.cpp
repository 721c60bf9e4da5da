// The run files of "calvora nc run".
#include "ncFuzzFile.h"
#include "ncRunFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        calvora::readRunFile(ncfuzz::write("run.xml", data, size));
    } catch (const calvora::inputError&) {
    }
    return 0;
}
