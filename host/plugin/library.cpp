#include "library.h"
#include <dlfcn.h>
#include <unistd.h>
#include <climits>

namespace calvora {

std::string besideHost(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return name;
    std::string dir(self, static_cast<size_t>(n));
    return dir.substr(0, dir.rfind('/') + 1) + name;
}

flatLibrary::flatLibrary(const std::string& file) : mFile(file) {
    mHandle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mHandle) {
        const char* why = dlerror();
        throw loadError("cannot load " + file + ": " + (why ? why : "unknown reason"));
    }
}

flatLibrary::~flatLibrary() {
    if (mHandle && !mKeep) dlclose(mHandle);
}

bool flatLibrary::exports(const char* name) const {
    return dlsym(mHandle, name) != nullptr;
}

void* flatLibrary::require(const char* name) const {
    void* address = dlsym(mHandle, name);
    if (!address) throw loadError(mFile + " does not export " + name);
    return address;
}

} // namespace calvora
