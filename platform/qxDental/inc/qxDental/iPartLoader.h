// The host's part-loader interface, which every loader plug-in implements.
#pragma once
#include <cstddef>
#include <cstdint>
#include "qx/refcount.h"
#include "qxDentalpart/part.h"

namespace qxdental {

// The host's load options. The loaders read only the full-denture switch; the host's other
// fields come before it and are not used here.
struct loadOptions {
    unsigned char hostFields[48] = {};
    bool fullDentureHandling = false;
};
static_assert(offsetof(loadOptions, fullDentureHandling) == 48, "the host's record layout");

class iPartLoader : public qx::iRefObj {
public:
    virtual int32_t interfaceVersion() const = 0;
    // The part built from the file, or an empty pointer when the loader does not take it. A
    // failure after the file was taken is thrown as the loader's error.
    virtual qx::refPtr<part> load(const qx::string& path, const loadOptions& options) = 0;

protected:
    ~iPartLoader() override = default;
};

} // namespace qxdental
