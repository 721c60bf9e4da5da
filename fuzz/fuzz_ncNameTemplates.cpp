// Output-name templates with random stock names: the first line is the stock name, the rest the
// template. The [STOCKNAME...] and [NCIDX...] tokens, the placeholders and the cleaning.
#include <string>
#include <string_view>
#include "ncOutput/placeholders.h"
#include "qxDental/memoryContexts.h"

namespace {

qx::string text(std::string_view bytes) {
    try {
        return qx::string::fromUtf8(bytes);
    } catch (const qx::exception&) {
        return qx::string::fromCp1252(bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t cut = all.find('\n');
    const qx::string stockName = text(all.substr(0, cut));
    const qx::string templ = text(cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1));

    qx::string ranged = templ;
    if (ncout::replaceStockNamePlaceholder(ranged, stockName)) {
        // The token goes; each "[STOCKNAME]" gets at most the whole stock name.
        size_t tokens = 0;
        for (size_t at = templ.find(u"[STOCKNAME"); at != qx::string::npos; at = templ.find(u"[STOCKNAME", at + 1)) ++tokens;
        if (ranged.size() > templ.size() + tokens * stockName.size()) __builtin_trap();
    } else if (ranged != templ) {
        __builtin_trap();
    }

    qx::string indexed = templ;
    int start = -12345;
    if (ncout::parseNcIndexPlaceholder(indexed, start)) {
        if (indexed.find(u"[NCIDX]") == qx::string::npos) __builtin_trap();
        // Every "[NCIDX]" goes in one pass; one made of the pieces around a removed one stays.
        std::u16string rest;
        for (size_t i = 0; i < indexed.size();)
            if (indexed.compare(i, 7, u"[NCIDX]") == 0) i += 7;
            else rest += indexed[i++];
        if (ncout::withoutNcIndex(indexed) != rest) __builtin_trap();
    } else if (indexed != templ || start != -12345) {
        __builtin_trap();
    }

    qx::refPtr<qxdental::memoryStockContext> stock(new qxdental::memoryStockContext);
    stock->setStockName(stockName);
    stock->properties().set(u"fixtureinstance", qx::genericValue(stockName));
    const qx::timestamp at(qx::date(2026, 2, 3), qx::time(9, 5, 7));
    for (const ncout::namingRules& rules : {ncout::namingRules{}, ncout::namingRules{false, false, false}}) {
        qx::string name = templ;
        ncout::fillOutputNamePlaceholders(name, rules, stockName, stock.get(), at);
        ncout::cleanOutputName(name);
        if (name.find(u'.') != qx::string::npos || name.find(u'#') != qx::string::npos) __builtin_trap();
        if (qx::fsEntryName::replaceInvalidChars(name, u' ') != name) __builtin_trap();
    }
    return 0;
}
