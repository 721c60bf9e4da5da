#include "ncOutput/expressionText.h"
#include "ncOutput/numberTexts.h"
#include "qx/expression.h"

namespace ncout {

namespace {
constexpr std::u16string_view marker = u"%expr%";
} // namespace

void evaluateExpression(qx::string& text) {
    const size_t open = text.find(marker);
    if (open == qx::string::npos) return;
    const size_t from = open + marker.size();
    const size_t close = text.find(marker, from);
    if (close == qx::string::npos) return;
    const qx::expression e(text.substr(from, close - from));
    if (!e.isValid()) return;
    text.replace(open, close + marker.size() - open, numText(e.result()));
}

} // namespace ncout
