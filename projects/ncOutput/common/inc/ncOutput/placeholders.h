// The output-name templates of the NC outputs: placeholders and cleaning.
#pragma once
#include "qx/datetime.h"
#include "qx/string.h"
#include "qxDental/iStockContext.h"

namespace ncout {

// What a plug-in fills; the rest stays in the name as written.
struct namingRules {
    bool stockNameRange = true;     // [STOCKNAME:a-b] besides [STOCKNAME]
    bool clock = true;              // [YYYY] [YY] [MM] [DD] [hh] [mm] [ss]
    bool allStockProperties = true; // [MACHINENAME] [MATERIALNAME] [BLANK...] besides the fixture's
};

// Fills the first "[STOCKNAME" token (plain or with a range a-b of character indexes) with the
// stock name or that part of it. False when the name holds no such token (or is 9 characters
// or shorter). Indexes past the end give the empty text.
bool replaceStockNamePlaceholder(qx::string& name, const qx::string& stockName);

// Finds the first "[NCIDX" token, normalises it to "[NCIDX]" and sets offset to its number
// ("[NCIDX]" 1, "[NCIDX 3]" 3). False (offset untouched) without a token.
bool parseNcIndexPlaceholder(qx::string& name, int& offset);

// The output name with its "[NCIDX" token replaced by with: left out (the stem of the side
// files and dumps) or a wildcard (a pattern for the NC files).
qx::string replaceNcIndex(const qx::string& name, const char16_t* with);
qx::string withoutNcIndex(const qx::string& name);

// Fills the placeholders of an output-name template in their fixed order. calcFolderName is
// the calculation folder's last path component; stock the first stock (may be null).
void fillOutputNamePlaceholders(qx::string& name, const namingRules& rules, const qx::string& calcFolderName,
                                const qxdental::iStockContext* stock, const qx::timestamp& now);

// Characters a file name may not hold become blanks, every "." and "#" goes, then blanks at
// either end.
void cleanOutputName(qx::string& name);

} // namespace ncout
