// The CRC module: a CRC-32 state that scripts create, feed with texts and read out. The state
// is an ordinary value: each feeding call gives a new state and leaves its input alone.
#include <cstdint>
#include <vector>
#include "qx/binaryBuffer.h"
#include "qxScriptModuleBase.h"

namespace qx::script {

using builtin::namedFunction;

// calccrc_create(): a fresh state, all register bits set.
class calccrc_create : public namedFunction<calccrc_create> {
public:
    void execute(codecontext&, qx::genericValue& result) const override { result.set(qx::calcCrc32(0xFFFFFFFFu)); }
};

// calccrc_add(state, text): the text's code units up to the first zero, low byte first, and a
// terminating zero unit folded into a copy of the state.
class calccrc_add : public namedFunction<calccrc_add> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::calcCrc32 state(0xFFFFFFFFu);
        qx::string text;
        if (!getParamValueAs(u"this", context, state)) execError(this, u"Error retrieving calccrc32");
        if (!getParamValueAs(u"value", context, text)) execError(this, u"Error retrieving value");
        size_t n = text.find(u'\0');
        if (n == qx::string::npos) n = text.size();
        std::vector<unsigned char> bytes;
        bytes.reserve(2 * n + 2);
        for (size_t i = 0; i < n; ++i) {
            bytes.push_back(static_cast<unsigned char>(text[i] & 0xFF));
            bytes.push_back(static_cast<unsigned char>(text[i] >> 8));
        }
        bytes.push_back(0);
        bytes.push_back(0);
        state.crc(bytes.data(), bytes.size());
        result.set(state);
    }
};

// calccrc_result(state): the complement of the register, as script ulong.
class calccrc_result : public namedFunction<calccrc_result> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::calcCrc32 state(0xFFFFFFFFu);
        if (!getParamValueAs(u"this", context, state)) execError(this, u"Error retrieving calccrc32");
        result.set(static_cast<qx::ulong32>(~state.value()));
    }
};

namespace {

using builtin::named;

// The module's names: name, factory, and for named parameters the message name and rule.
constexpr builtin::moduleName kNames[] = {
    {u"calccrc_create", &named<calccrc_create>, u"calccrc_create", u"?"},
    {u"calccrc_add", &named<calccrc_add>, u"calccrc_add", u"this value"},
    {u"calccrc_result", &named<calccrc_result>, u"calccrc_result", u"this"},
};

} // namespace

statement* createScriptCrc(const qx::string& name, const std::vector<qx::string>& types,
                           const std::vector<qx::string>& params, int parseFlag) {
    return builtin::createByName(kNames, name, types, params, parseFlag);
}

} // namespace qx::script
