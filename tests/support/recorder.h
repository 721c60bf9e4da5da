// A message target that keeps what it is sent and answers with a set value (the NC output
// plug-ins' tests).
#pragma once
#include <string>
#include <vector>
#include "qx/messageTarget.h"
#include "qx/string.h"

struct sentMessage {
    int category, level;
    std::string text;
};

class recorder : public qx::iMessageTarget {
public:
    int answer = 0;
    std::vector<sentMessage> sent;
    int sendMessage(int category, int level, const char16_t* text) override {
        sent.push_back({category, level, qx::string(text).toUtf8()});
        return answer;
    }
    std::vector<sentMessage> of(int category) const {
        std::vector<sentMessage> out;
        for (auto& m : sent)
            if (m.category == category) out.push_back(m);
        return out;
    }
};
