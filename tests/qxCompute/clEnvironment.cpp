// Process settings for every OpenCL test: PoCL's kernel cache in the build folder, and the leaks
// that PoCL, LLVM and the ICD loader keep by design left out of the leak report.
#include <cstdlib>

namespace {
const bool cacheSet = (setenv("POCL_CACHE_DIR", CALVORA_POCL_CACHE, 0), true);
}

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libpocl\nleak:libOpenCL\nleak:libLLVM\nleak:libclang\nleak:pocl\n";
}
// The leak check's record of dynamic TLS goes wrong once PoCL has compiled a kernel in this
// process (the tracer faults and the run ends with status 1), so it is not kept.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
