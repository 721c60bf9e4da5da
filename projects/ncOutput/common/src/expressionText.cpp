/*
 * Evaluates the expression between the first two "%expr%" markers of a text and puts the number in
 * their place. Both overloads share replaceFirstPair; the UTF-8 one also keeps results by
 * expression text, so repeated lines are calculated once.
 */
#include "ncOutput/expressionText.h"
#include "ncOutput/numberTexts.h"
#include "qx/expression.h"

namespace ncout {

namespace {

// Replaces the first marker pair of text by valueOf(the text between), unless that gives
// nothing. Text is a UTF-16 or a UTF-8 string.
template <class Text, class Value>
void replaceFirstPair(Text& text, Value&& valueOf) {
    using view = std::basic_string_view<typename Text::value_type>;
    constexpr typename Text::value_type marker[] = {'%', 'e', 'x', 'p', 'r', '%', 0};
    const view m(marker);
    const size_t open = text.find(m);
    if (open == Text::npos) return;
    const size_t from = open + m.size();
    const size_t close = text.find(m, from);
    if (close == Text::npos) return;
    const auto& value = valueOf(view(text).substr(from, close - from));
    // An invalid expression leaves the text as it was, markers included.
    if (value.empty()) return;
    // The span covers both markers: "F%expr%2*3%expr%" has open 1 and close 10, so 15 characters
    // give way to "6".
    text.replace(open, close + m.size() - open, value);
}

} // namespace

void evaluateExpression(qx::string& text) {
    replaceFirstPair(text, [](std::u16string_view e) {
        const qx::expression x{qx::string(e)};
        return x.isValid() ? numText(x.result()) : qx::string();
    });
}

void evaluateExpression(std::string& utf8, expressionResults& results) {
    replaceFirstPair(utf8, [&](std::string_view e) -> const std::string& {
        // An invalid expression stays in the map as an empty text and is not parsed again.
        auto [at, added] = results.try_emplace(std::string(e));
        if (added) {
            const qx::expression x(qx::string::fromUtf8(e));
            if (x.isValid()) at->second = numText(x.result()).toUtf8();
        }
        return at->second;
    });
}

} // namespace ncout
