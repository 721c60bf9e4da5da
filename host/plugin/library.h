// Loading libraries by file name: flat-interface libraries directly, plug-ins through plugin.h.
#pragma once
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace calvora {

// A library that cannot be used: file missing or not loadable, an export missing, a plug-in
// that breaks the counting rules.
class loadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // "FILE" and what is wrong with it: the file as a failure line shows it (a long name shortened).
    loadError(const std::string& file, const std::string& what);
};

// `name` as given when it holds a folder, else the file of that name beside the calvora program.
std::string besideHost(const std::string& name);

// A library opened with dlopen, its symbols kept to itself (RTLD_LOCAL), closed at the end.
class flatLibrary {
public:
    explicit flatLibrary(const std::string& file);
    ~flatLibrary();
    flatLibrary(const flatLibrary&) = delete;
    flatLibrary& operator=(const flatLibrary&) = delete;

    const std::string& file() const { return mFile; }
    bool exports(const char* name) const;

    // The exported function `name` as F (a function pointer type); loadError when it is missing.
    template <class F>
    F function(const char* name) const {
        static_assert(std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>,
                      "F must be a function pointer type");
        void* address = require(name);
        // dlsym hands out functions as void*; copying the bits avoids a conditionally-supported cast.
        F f;
        static_assert(sizeof f == sizeof address);
        std::memcpy(&f, &address, sizeof f);
        return f;
    }

    // Leaves the library loaded when this object goes: code of it may still be running.
    void keepLoaded() { mKeep = true; }

private:
    void* require(const char* name) const;

    std::string mFile;
    void* mHandle = nullptr;
    bool mKeep = false;
};

} // namespace calvora
