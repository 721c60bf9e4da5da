// The host's sink for user messages, questions and notices.
#pragma once
#include "qx/qxUtilsApi.h"

namespace qx {

// Categories and levels are the host's protocol: 100 user message (level 0 information,
// 2 error), 101 question (level 1; the answer 2 means "no"), 103 path of a calculation file.
// Texts are UTF-16, as every string of the interfaces.
class QXUTILS_API iMessageTarget {
public:
    virtual int sendMessage(int category, int level, const char16_t* text) = 0;
protected:
    virtual ~iMessageTarget() = default;
};

} // namespace qx
