#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include "qx/heldFolder.h"
#include "qxdFormatStream.h"

namespace qxdentalbase {

formatRecord readFormatRecord(const qx::compoundDocReader& reader) {
    qx::binaryBuffer bytes;
    reader.read(u"format", bytes);
    int32_t fields[3] = {0, 0, 0};
    for (size_t i = 0; i < 3 && (i + 1) * 4 <= bytes.size(); ++i) {
        const unsigned char* p = bytes.data() + 4 * i;
        fields[i] = static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }
    return {fields[0], fields[1], fields[2]};
}

namespace {

int32_t formatNumberOf(qx::compoundDocReader& reader) {
    if (!reader.isValid()) return -1;
    reader.open();
    formatRecord r = readFormatRecord(reader);
    reader.close();
    return r.formatNumber;
}

} // namespace

// In the file's folder as held (see qx/heldFolder.h), as its rewrite is.
int32_t readFormatNumber(const qx::file& file) {
    if (file.empty()) return -1;
    const qx::entryAt at = qx::entryOf(file);
    if (at.folder < 0) return -1;
    const int32_t n = readFormatNumberAt(at.folder, at.name);
    ::close(at.folder);
    return n;
}

int32_t readFormatNumberAt(int folder, const std::string& name) {
    // Without waiting: a named pipe of that name would hold the open until a writer came.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    qx::compoundDocReader reader(fd);
    ::close(fd);
    return formatNumberOf(reader);
}

} // namespace qxdentalbase
