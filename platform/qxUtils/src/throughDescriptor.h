// Writers that take a name, given a file that is open already: the system's name of its
// descriptor leads to that very file, whatever happens to the names of its folder meanwhile.
#pragma once
#include <functional>
#include <initializer_list>
#include "qx/file.h"

namespace qx::detail {

// /proc/self/fd/N for the open descriptor fd.
file descriptorName(int fd);

// Runs write; what it throws leaves as a writeFileException naming target. A writer's report
// about one of the names that stand for target (a descriptor's, a temporary file's) means
// nothing to the user: target takes its place, with the system's reason.
void writeAsTarget(const file& target, std::initializer_list<const file*> standIns, const std::function<void()>& write);

} // namespace qx::detail
