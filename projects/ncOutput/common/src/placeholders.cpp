/*
 * Turns a name template with bracketed placeholders into an output name.
 * fillOutputNamePlaceholders puts in the stock, calculation folder, clock and stock property
 * values, and cleanOutputName then removes what a file name cannot carry. The NC index placeholder
 * is not filled there: it stays in the name until the number of the NC job is known, or is taken
 * out for names that need none.
 */
#include "ncOutput/placeholders.h"
#include "qx/file.h"

namespace ncout {

namespace {

// A whole decimal text as a number; false for anything else.
template <class T>
bool toNumber(const qx::string& text, T& out) {
    qx::genericValue v(text);
    return v.getValue(out);
}

// Pads a single digit, so that 7 becomes "07" while 12 stays as it is.
qx::string twoDigits(int v) {
    qx::string t = qx::toString(static_cast<long long>(v));
    return t.size() == 2 ? t : qx::string(u"0") + t;
}

} // namespace

// Fills the stock name, or a part of it given by zero-based, inclusive positions. With the stock
// name "Zirkon18", "[STOCKNAME:0-3]" leaves "0-3" as the range, so first is 0, last is 3 and the
// text is "Zirk". Without a closing bracket the name is left alone and the result is false.
bool replaceStockNamePlaceholder(qx::string& name, const qx::string& stockName) {
    if (name.size() <= 9) return false;
    size_t open = name.find(u"[STOCKNAME");
    if (open == qx::string::npos) return false;
    size_t close = name.find(u']', open);
    if (close == qx::string::npos) return false;
    qx::string token = name.substr(open, close - open + 1);
    // Reduced to the plain form, the placeholder can be replaced at the end whatever its range
    // said.
    name.replace(token, u"[STOCKNAME]");

    qx::string range = token;
    range.deleteLeading(u"[");
    range.deleteTrailing(u"]");
    range.replace(u"STOCKNAME", u"");
    range.deleteLeading(u":");
    range.deleteLeading(u" \t");

    long long first = 0;
    long long last = static_cast<long long>(stockName.size()) - 1;
    std::vector<qx::string> pieces;
    if (range.splitAt(u'-', pieces, true) && pieces.size() == 2) {
        int a = 0;
        unsigned b = 0;
        // A bound that is not a number keeps its default, the start or the end of the stock name.
        if (toNumber(pieces[0], a)) first = a;
        if (toNumber(pieces[1], b)) last = b;
    }
    if (first < 0) first = 0;
    qx::string text;
    const long long size = static_cast<long long>(stockName.size());
    if (first < size && first != last + 1) {
        // An end beyond the name is cut to its last character. A start more than one past the end
        // takes the rest of the name: "5-2" on "Zirkon18" gives "n18", whereas "5-4" meets first
        // == last + 1 and gives an empty text.
        long long end = first > last + 1 ? size - 1 : std::min(last, size - 1);
        text = stockName.substr(static_cast<size_t>(first), static_cast<size_t>(end - first + 1));
    }
    name.replace(u"[STOCKNAME]", text);
    return true;
}

// Brings the placeholder to the plain "[NCIDX]" and hands its start number out in offset: "[NCIDX
// 5]" gives 5, and one without a readable number gives 1. If there is no placeholder, both
// arguments stay untouched.
bool parseNcIndexPlaceholder(qx::string& name, int& offset) {
    size_t open = name.find(u"[NCIDX");
    if (open == qx::string::npos) return false;
    size_t close = name.find(u']', open);
    if (close == qx::string::npos) return false;
    qx::string token = name.substr(open, close - open + 1);
    name.replace(token, u"[NCIDX]");
    offset = 1;
    qx::string inner = token;
    inner.deleteLeading(u"[");
    inner.deleteTrailing(u"]");
    std::vector<qx::string> pieces;
    int n = 0;
    if (inner.splitAt(u' ', pieces, true) && pieces.size() == 2 && toNumber(pieces[1], n)) offset = n;
    return true;
}

// Works on a copy and drops the start number, since the caller's text takes the place of the whole
// placeholder.
qx::string replaceNcIndex(const qx::string& name, const char16_t* with) {
    qx::string out = name;
    int offset = 1;
    if (parseNcIndexPlaceholder(out, offset)) out.replace(u"[NCIDX]", with);
    return out;
}

qx::string withoutNcIndex(const qx::string& name) { return replaceNcIndex(name, u""); }

void fillOutputNamePlaceholders(qx::string& name, const namingRules& rules, const qx::string& calcFolderName,
                                const qxdental::iStockContext* stock, const qx::timestamp& now) {
    qx::string stockName = stock ? stock->stockName() : qx::string();
    if (rules.stockNameRange) replaceStockNamePlaceholder(name, stockName);
    else name.replace(u"[STOCKNAME]", stockName);

    name.replace(u"[TIMESTAMP]", calcFolderName);
    std::vector<qx::string> pieces;
    // The folder name is read as date, underscore, time; a piece that is not there makes its
    // placeholder empty.
    calcFolderName.splitAt(u'_', pieces, true);
    name.replace(u"[DATE]", pieces.size() > 0 ? pieces[0] : qx::string());
    name.replace(u"[TIME]", pieces.size() > 1 ? pieces[1] : qx::string());

    // These values come from the time passed in, not from the calculation folder's name. Month and
    // minute differ only in the case of their keys.
    if (rules.clock) {
        const qx::date& d = now.date();
        const qx::time& t = now.time();
        const std::pair<const char16_t*, qx::string> clock[] = {
            {u"[YYYY]", qx::toString(static_cast<long long>(d.year()))},
            {u"[YY]", qx::toString(static_cast<long long>(d.year() % 100))},
            {u"[MM]", twoDigits(d.month())},
            {u"[DD]", twoDigits(d.dayOfMonth())},
            {u"[hh]", twoDigits(t.hour())},
            {u"[mm]", twoDigits(t.minute())},
            {u"[ss]", twoDigits(t.second())},
        };
        for (auto& [key, value] : clock) name.replace(key, value);
    }

    struct fromProperty {
        const char16_t* placeholder;
        const char16_t* property;
        // Set for the properties that are filled under all rules; the others stay in the name as
        // literal text unless rules.allStockProperties is set.
        bool always;
    };
    static const fromProperty properties[] = {
        {u"[FIXTUREID]", u"fixtureinstance", true},     {u"[MACHINENAME]", u"machinename", false},
        {u"[FIXTURENAME]", u"fixturename", true},       {u"[MATERIALNAME]", u"materialname", false},
        {u"[BLANKTYPENAME]", u"stocktypename", false},  {u"[BLANKEXTERNALID]", u"stockexternalid", false},
        {u"[BLANKCHARGE]", u"stockcharge", false},
    };
    for (const fromProperty& p : properties) {
        if (!p.always && !rules.allStockProperties) continue;
        // Spares the stock a property query for a placeholder that the name does not use.
        if (name.find(p.placeholder) == qx::string::npos) continue;
        name.replace(p.placeholder, stock ? stock->propertyText(p.property) : qx::string());
    }
}

// Has to run after values are filled in, because stock and model names can bring in invalid
// characters. These become blanks, which is why the trim comes last.
void cleanOutputName(qx::string& name) {
    name = qx::fsEntryName::replaceInvalidChars(name, u' ');
    name.deleteAll(u".#");
    // The name reaches the NC files through the jobs' header values, which are read back
    // trimmed: a blank at either end would be in the side files' names and the NC file check
    // but not in the NC files' own.
    name.trim(u" ");
}

} // namespace ncout
