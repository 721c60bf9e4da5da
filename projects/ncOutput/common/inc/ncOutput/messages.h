// Messages to the host: (category, level, text) through its message target.
#pragma once
#include <initializer_list>
#include <utility>
#include "qx/exception.h"
#include "qx/messageTarget.h"

namespace ncout {

enum : int { catUser = 100, catQuestion = 101, catCalcFile = 103 };
enum : int { lvlInfo = 0, lvlQuestion = 1, lvlError = 2 };
// The host's answer meaning "no".
inline constexpr int answerNo = 2;

using msgParams = std::initializer_list<std::pair<const char16_t*, qx::string>>;

// Builds the localised message from key and English text and sends it; the host's answer,
// 0 without a target.
int send(qx::iMessageTarget* target, int category, int level, const char16_t* key, const char16_t* text,
         msgParams params = {});
inline int sendError(qx::iMessageTarget* target, const char16_t* key, const char16_t* text, msgParams params = {}) {
    return send(target, catUser, lvlError, key, text, params);
}
inline int sendInfo(qx::iMessageTarget* target, const char16_t* key, const char16_t* text, msgParams params = {}) {
    return send(target, catUser, lvlInfo, key, text, params);
}
// A text as it is (notices, texts from files).
int sendText(qx::iMessageTarget* target, int category, int level, const qx::string& text);

// An exception's chain: the first text, then each further one after three spaces (100/2).
void sendChain(qx::iMessageTarget* target, const qx::exception& e);

} // namespace ncout
