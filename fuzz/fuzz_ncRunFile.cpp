// The run files of "calvora nc run".
#include <CLI/CLI.hpp>
#include "ncFuzzFile.h"
#include "ncRunFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        calvora::readRunFile(ncfuzz::write("run.xml", data, size));
    } catch (const calvora::inputError&) {
    } catch (const qx::exception&) {         // a mesh it names that is not there or closed
    } catch (const CLI::ValidationError&) {  // a mesh it names that is no regular file
    }
    return 0;
}
