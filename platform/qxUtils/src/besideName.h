// Names of the library's temporary files, made beside the file they will replace.
#pragma once
#include <climits>
#include <string>

namespace qx {

// target (a UTF-8 path) with suffix added to its last name. A name near the longest a folder
// entry may have (NAME_MAX bytes) is cut, at the start of a character, to leave room for the
// suffix: the target itself would otherwise be impossible to write.
inline std::string nameBeside(const std::string& target, const std::string& suffix) {
    std::string name = target;
    const size_t base = name.rfind('/') + 1;
    if (name.size() - base + suffix.size() > NAME_MAX) {
        size_t keep = NAME_MAX - suffix.size();
        while (keep > 0 && (static_cast<unsigned char>(name[base + keep]) & 0xC0) == 0x80) --keep;
        name.resize(base + keep);
    }
    return name + suffix;
}

} // namespace qx
