/*
 * Prints the four parts with dots between, such as 1.2.0.15.
 */
#include "qx/version.h"

namespace qx {

qx::string version::toString() const {
    return qx::string::sformat(u"%u.%u.%u.%u", mParts[0], mParts[1], mParts[2], mParts[3]);
}

} // namespace qx
