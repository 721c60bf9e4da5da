#include "qx/replaceFile.h"
#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <string>
#include "qx/exception.h"
#include "writeAll.h"

namespace qx {

namespace {

void moveOver(const std::string& temporary, const file& target) {
    if (::rename(temporary.c_str(), target.utf8().c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw writeFileException(target.fullName());
    }
}

} // namespace

// A name of its own beside target: this process and a counter, so that two writers of the
// same target never share one. A target name near the longest a folder entry may have is cut,
// at the start of a character, to leave room for them.
std::string temporaryNameBeside(const file& target) {
    static std::atomic<unsigned> serial{0};
    const std::string suffix = "." + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp";
    std::string name = target.utf8();
    const size_t base = name.rfind('/') + 1;
    if (name.size() - base + suffix.size() > NAME_MAX) {
        size_t keep = NAME_MAX - suffix.size();
        while (keep > 0 && (static_cast<unsigned char>(name[base + keep]) & 0xC0) == 0x80) --keep;
        name.resize(base + keep);
    }
    return name + suffix;
}

void replaceFile(const file& target, const void* data, size_t size) {
    if (target.empty()) throw writeFileException(target.fullName());
    const std::string temporary = temporaryNameBeside(target);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw writeFileException(target.fullName());
    bool ok = writeAll(fd, data, size);
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(temporary.c_str());
        throw writeFileException(target.fullName());
    }
    moveOver(temporary, target);
}

void replaceFile(const file& target, const std::function<void(const file& temporary)>& write) {
    if (target.empty()) throw writeFileException(target.fullName());
    const std::string temporary = temporaryNameBeside(target);
    const file temp(qx::string::fromUtf8(temporary));
    try {
        write(temp);
    } catch (const exception& e) {
        ::unlink(temporary.c_str());
        throw writeFileException(target.fullName(), &e);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw writeFileException(target.fullName());
    }
    if (!temp.exists()) throw writeFileException(target.fullName());
    moveOver(temporary, target);
}

} // namespace qx
