/*
 * Passes messages to a target that may be null; sending then does nothing and returns 0.
 */
#include "ncOutput/messages.h"

namespace ncout {

int send(qx::iMessageTarget* target, int category, int level, const char16_t* key, const char16_t* text,
         msgParams params) {
    if (!target) return 0;
    qx::locString msg(key, text);
    for (auto& [name, value] : params) msg.params().set(name, value);
    return target->sendMessage(category, level, msg.string().c_str());
}

int sendText(qx::iMessageTarget* target, int category, int level, const qx::string& text) {
    return target ? target->sendMessage(category, level, text.c_str()) : 0;
}

// Sends each text of the exception's chain as an error message of its own; all but the first are
// indented by three spaces to show that they belong to it.
void sendChain(qx::iMessageTarget* target, const qx::exception& e) {
    std::vector<qx::string> texts = e.chain();
    for (size_t i = 0; i < texts.size(); ++i)
        sendText(target, catUser, lvlError, i == 0 ? texts[i] : qx::string(u"   ") + texts[i]);
}

} // namespace ncout
