// The string module: length, concatenation, case, replacement, blank removal, splitting,
// searching and cutting out a piece. Positions and lengths count UTF-16 code units.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <tuple>
#include <type_traits>
#include "qxScriptModuleBase.h"

namespace qx::script {

using builtin::namedFunction;

namespace {

// Splits at a separator text; empty pieces are dropped as qx::string::splitAt does with false.
void splitText(const qx::string& text, const qx::string& separator, std::vector<qx::string>& parts) {
    // A separator of one code unit is left to splitAt; the search loop below serves longer ones.
    if (separator.size() == 1) {
        text.splitAt(separator[0], parts, false);
        return;
    }
    // Drops what the caller's vector held before, so an empty text gives no pieces at all.
    parts.clear();
    if (text.empty()) return;
    // An empty separator cuts nowhere, so the whole text is the single piece. The loop below needs
    // a separator with a length, since start moves past a match by exactly that length.
    if (separator.empty()) {
        parts.push_back(text);
        return;
    }
    size_t start = 0;
    // Each round takes the text from start to the next match, or to the end after the last one.
    // "a--b----c" cut at "--" matches at 1, 4 and 6: the pieces are "a", "b", an empty one that is
    // dropped, and "c".
    for (;;) {
        const size_t p = text.search(separator, start);
        qx::string piece(text.substr(start, p == qx::string::npos ? qx::string::npos : p - start));
        if (!piece.empty()) parts.push_back(std::move(piece));
        if (p == qx::string::npos) break;
        start = p + separator.size();
    }
}

} // namespace

// strlen(text): the number of code units.
class scr_strlen : public builtin::unaryStatement<scr_strlen> {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag) {
        return withOperand(new scr_strlen, params, parseFlag, u"strlen::createFrom: number of parameters < 1",
                           u"strlen::createFrom: error parsing \"%s\"");
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string text;
        if (!builtin::readOperand(mOperand, context, text)) execError(this, u"error retrieving string (2)");
        // The cast fixes the number's type at 64 bits, whatever the width of size_t. A refusal by
        // result leaves as a thrown bool, not through execError, so a handler has to catch that
        // type too.
        if (!result.setValue(static_cast<uint64_t>(text.size()))) throw false;
    }

private:
    scr_strlen() = default;
};

// strcat(a, b, ...): the texts joined left to right.
class scr_strcat : public cloneable<scr_strcat> {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag) {
        // A single text is refused when the statement is created, so execute never meets fewer
        // than two operands.
        if (params.size() < 2) {
            creationFailure(u"strcat::createFrom: number of parameters < 2");
        }
        scr_strcat* s = new scr_strcat;
        for (const qx::string& p : params)
            s->mOperands.emplace_back(builtin::makeOperand(s, p, parseFlag, u"strcat::createFrom: error parsing \"%s\""));
        return s;
    }

    void execute(codecontext& context, qx::genericValue& result) const override {
        // The texts gather in a local and reach result only after every operand was read; a
        // failure midway hands over no half-joined text.
        qx::string all;
        for (const auto& op : mOperands) {
            qx::string part;
            if (!builtin::readOperand(op, context, part)) execError(this, u"error retrieving string");
            all += part;
        }
        if (!result.setValue(all)) throw false;
    }

private:
    scr_strcat() = default;
    // One operand per parameter, in the order written; execute relies on that order for the joined
    // text.
    std::vector<operand> mOperands;
};

// strlower(this): the text in lower case. The parameter is read by its name into a local text,
// which is changed there and then moved into result.
class scr_strlower : public namedFunction<scr_strlower> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string text;
        if (!readText(u"this", context, text)) execError(this, u"error retrieving string");
        text.toLower();
        result.set(std::move(text));
    }
};

// strupper(this): the text in upper case, by the same steps as strlower.
class scr_strupper : public namedFunction<scr_strupper> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string text;
        if (!readText(u"this", context, text)) execError(this, u"error retrieving string");
        text.toUpper();
        result.set(std::move(text));
    }
};

// strreplace(this, what, with): the text with what exchanged for with. The three reads have their
// own error texts, so a failure tells which parameter could not be read.
class scr_strreplace : public namedFunction<scr_strreplace> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string text, what, with;
        if (!readText(u"this", context, text)) execError(this, u"error retrieving string");
        if (!readText(u"what", context, what)) execError(this, u"error retrieving string to exchange");
        if (!readText(u"with", context, with)) execError(this, u"error retrieving exchange string");
        text.replace(std::u16string_view(what), std::u16string_view(with));
        result.set(std::move(text));
    }
};

// strdelspaces(this, where): removes blanks and tabs at the place where names; line ends are not
// in the set and stay.
class scr_strdelspaces : public namedFunction<scr_strdelspaces> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string text, where;
        if (!readText(u"this", context, text)) execError(this, u"error retrieving string");
        if (!readText(u"where", context, where)) execError(this, u"error retrieving where-identification");
        constexpr std::u16string_view blanks = u" \t";
        where.toLower();
        // The word was lowered first, so "Leading" works as well. For " a b ", leading gives "a b
        // ", trailing " a b" and all "ab". Another word matches no branch and the text comes back
        // unchanged, without an error.
        if (where == u"leading") text.deleteLeading(blanks);
        else if (where == u"trailing") text.deleteTrailing(blanks);
        else if (where == u"all") text.deleteAll(blanks);
        result.set(std::move(text));
    }
};

// strsplit(this, where): the pieces of the text as an array. Since empty pieces are dropped,
// "a,,b" cut at "," gives two elements, and an element's index does not tell its column in the
// text.
class scr_strsplit : public namedFunction<scr_strsplit> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string text, where;
        if (!readText(u"this", context, text)) execError(this, u"error retrieving string");
        if (!readText(u"where", context, where)) execError(this, u"error retrieving where-identification");
        std::vector<qx::string> parts;
        splitText(text, where, parts);
        qx::genericArray array;
        array.reserve(parts.size());
        for (qx::string& p : parts) array.emplace_back(std::move(p));
        result.set(std::move(array));
    }
};

// strfind(this, what): the position of the first match counted from 0, or -1 when there is none.
class scr_strfind : public namedFunction<scr_strfind> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string text, what;
        if (!readText(u"this", context, text)) execError(this, u"error retrieving string");
        if (!readText(u"what", context, what)) execError(this, u"error retrieving what");
        const size_t p = text.search(what);
        // The range is tested before the cast: npos and a position too large for int32_t both
        // become -1, so a script never sees a wrapped number.
        const int32_t pos = (p == qx::string::npos || p > static_cast<size_t>(INT32_MAX)) ? -1 : static_cast<int32_t>(p);
        result.set(pos);
    }
};

// substr(this, sidx, len): a piece of the text from sidx, counted from 0; without len, or with a
// negative one, it runs to the end.
class scr_substr : public namedFunction<scr_substr> {
public:
    void execute(codecontext& context, qx::genericValue& result) const override {
        qx::string text;
        int32_t start = 0;
        int32_t len = -1;
        if (!readText(u"this", context, text)) execError(this, u"error retrieving string");
        if (!getParamValueAs(u"sidx", context, start)) execError(this, u"error retrieving start index");
        // This read may fail without an error, because len is optional; the preset -1 then means
        // "up to the end".
        getParamValueAs(u"len", context, len);
        if (len < 0) len = INT32_MAX;
        const size_t n = text.size();
        // The empty text needs its own branch: n - 1 below would wrap to the largest size_t and
        // let through any start that is not negative. Only start 0 is accepted here.
        if (n == 0) {
            if (start != 0) execError(this, u"start index out of range");
            result.set(qx::string());
            return;
        }
        // The start must name an existing code unit. For a text of 5 units that is 0 to 4; 5 is an
        // error, not an empty piece.
        if (start < 0 || static_cast<size_t>(start) > n - 1) execError(this, u"start index out of range");
        const size_t from = static_cast<size_t>(start);
        // The length is cut to what is left. In "hello", start 1 with len 3 gives "ell"; start 3
        // with len 10 gives min(2, 10) = 2 units, "lo".
        result.set(qx::string(text.substr(from, std::min(n - from, static_cast<size_t>(len)))));
    }
};

namespace {

using builtin::named;
using builtin::positional;

// The module's names: name, factory, and for named parameters the message name and rule.
constexpr builtin::moduleName kNames[] = {
    {u"strlen", &positional<scr_strlen>},
    {u"strcat", &positional<scr_strcat>},
    {u"strlower", &named<scr_strlower>, u"strlower", u"this"},
    {u"strupper", &named<scr_strupper>, u"strupper", u"this"},
    {u"strreplace", &named<scr_strreplace>, u"strreplace", u"this what with"},
    {u"strdelspaces", &named<scr_strdelspaces>, u"strdelspaces", u"this where"},
    {u"strsplit", &named<scr_strsplit>, u"strsplit", u"this where"},
    {u"strfind", &named<scr_strfind>, u"strfind", u"this what"},
    {u"substr", &named<scr_substr>, u"substr", u"this sidx len?"},
};

} // namespace

// The module's entry point. All knowledge of names sits in kNames, so a further string function
// needs its class and a row there, and no change here.
statement* createScriptString(const qx::string& name, const std::vector<qx::string>& types,
                              const std::vector<qx::string>& params, int parseFlag) {
    return builtin::createByName(kNames, name, types, params, parseFlag);
}

} // namespace qx::script
