// Reads arbitrary bytes as a script file: definitions, parameter declarations and bodies, and
// the place where they fail to load.
// Anything but the engine's own exceptions, a crash, a leak or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include "qxScriptFileReader.h"

namespace {
void quiet(const qx::string&) {}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool init = (qx::setAssertHandler(&quiet), true);
    (void)init;
    using namespace qx::script;
    // The first byte picks the scrambled form, so both paths of the reader are walked.
    qx::binaryBuffer buffer;
    if (size > 0) buffer.write(data + 1, size - 1);
    if (size > 0 && (data[0] & 1)) scrambleScriptBuffer(buffer);
    const qx::string text = qx::string::fromCp1252(
        std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
    // Where the definitions fail to load, as the loader tells it.
    (void)scriptfile::placeInDefinitions(text, u"fuzz.qxscr").describe();
    try {
        qx::configStructure table;
        scriptfile::fillDefinitionTable(scriptfile::readDefinitions(text, u"fuzz.qxscr"), table);
        for (size_t i = 0; i < table.sectionCount(); ++i) {
            const qx::configSet& section = table.section(i);
            for (size_t k = 0; k < section.size(); ++k) {
                const qx::string& key = section.entries()[k].first;
                const qx::string value = section.text(k);
                try {
                    if (key == u"script") {
                        statement* s = statementParser::instance()->createStatementFrom(value, 0);
                        if (s) s->destroy();
                    } else {
                        scriptfile::parseParameterDeclaration(value);
                    }
                } catch (const qx::exception&) {
                }
            }
        }
    } catch (const qx::exception&) {
    }
    return 0;
}
