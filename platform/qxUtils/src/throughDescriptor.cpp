#include "throughDescriptor.h"
#include <cerrno>
#include <string>
#include "qx/replaceFile.h"
#include "qx/systemName.h"

namespace qx::detail {

file descriptorName(int fd) { return file(nameFromSystem("/proc/self/fd/" + std::to_string(fd))); }

namespace {

bool aboutStandIn(const exception& e, std::initializer_list<const file*> standIns) {
    const string* name = e.message().params().find(u"File");
    if (!dynamic_cast<const fileException*>(&e) || !name) return false;
    for (const file* f : standIns)
        if (*name == f->fullName()) return true;
    return false;
}

} // namespace

void writeAsTarget(const file& target, std::initializer_list<const file*> standIns, const std::function<void()>& write) {
    errno = 0;
    try {
        write();
    } catch (const exception& e) {
        const int error = errno;
        if (!aboutStandIn(e, standIns)) throw writeFileException(target.fullName(), &e);
        // The writer's own reason first: errno may have been set again on its way out.
        if (e.cause()) throw writeFileException(target.fullName(), e.cause());
        throw writeFailure(target, error);
    } catch (...) {
        // Not a write that the system refused (memory, say): errno may be left from anything.
        throw writeFileException(target.fullName());
    }
}

} // namespace qx::detail
