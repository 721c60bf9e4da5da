#include "library.h"
#include "inputFile.h"
#include <cxxabi.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "plugin.h"
#include "shownName.h"

namespace calvora {

std::string besideHost(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return name;
    std::string dir(self, static_cast<size_t>(n));
    return dir.substr(0, dir.rfind('/') + 1) + name;
}

namespace {

// Only the shape every polymorphic object shares: a pointer to its virtual table first. It reads
// an object's run-time type without using any of its interface.
struct polymorphic {
    virtual ~polymorphic() = default;
};

// Types of two modules are the same when their names are ("*" marks a name of one module).
bool sameType(const std::type_info& a, const std::type_info& b) {
    const char* x = a.name();
    const char* y = b.name();
    return std::strcmp(x + (*x == '*'), y + (*y == '*')) == 0;
}

// The public base `wanted` of the object at `object` of class `type`, by the class hierarchy the
// run-time type information describes; null when it has none.
void* publicBase(void* object, const abi::__class_type_info* type, const std::type_info& wanted) {
    if (sameType(*type, wanted)) return object;
    if (const auto* single = dynamic_cast<const abi::__si_class_type_info*>(type))
        return publicBase(object, single->__base_type, wanted);
    const auto* multiple = dynamic_cast<const abi::__vmi_class_type_info*>(type);
    for (unsigned i = 0; multiple && i < multiple->__base_count; ++i) {
        const abi::__base_class_type_info& base = multiple->__base_info[i];
        if (!base.__is_public_p()) continue;
        std::ptrdiff_t offset = base.__offset();
        // A virtual base's offset is found in the object's virtual table, at that offset.
        if (base.__is_virtual_p()) {
            const char* table = *static_cast<const char* const*>(object);
            std::memcpy(&offset, table + offset, sizeof offset);
        }
        if (void* found = publicBase(static_cast<char*>(object) + offset, base.__base_type, wanted)) return found;
    }
    return nullptr;
}

} // namespace

void* objectAs(void* created, const std::type_info& wanted) {
    if (!created) return nullptr;
    auto* p = static_cast<polymorphic*>(created);
    const auto* type = dynamic_cast<const abi::__class_type_info*>(&typeid(*p));
    return type ? publicBase(dynamic_cast<void*>(p), type, wanted) : nullptr;
}

std::string typeNameOf(void* created) {
    const char* mangled = typeid(*static_cast<polymorphic*>(created)).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? readable.get() : mangled;
}

loadError::loadError(const std::string& file, const std::string& what) : std::runtime_error(shownName(file) + what) {}

flatLibrary::flatLibrary(const std::string& file) : mFile(file) {
    // A library file is an input as any other: missing, closed or no regular file (dlopen would
    // wait for ever on a named pipe without a writer) gets the same answer. A name without a
    // folder is looked up along the library path, not here, so only a name with one is checked.
    if (file.find('/') != std::string::npos) requireInput(file);
    mHandle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mHandle) {
        const char* why = dlerror();
        // The system's reason names the file too.
        throw loadError("cannot load " + shownName(file) + ": " + withShownName(why ? why : "unknown reason", file));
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
    if (!address) throw loadError(mFile, std::string(" does not export ") + name);
    return address;
}

} // namespace calvora
