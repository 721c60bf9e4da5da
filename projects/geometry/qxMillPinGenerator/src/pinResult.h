// Handing the generator's state out in the caller's record: count-prefixed
// blocks of malloc'ed lists, point arrays from new[], pairs from new[].
#pragma once

#include "pinWork.h"

// The array fields from contactChains to pairCount := null and 0 (nothing
// freed: the caller has cleared the record, or never used it).
void resetResult(TPinRes& res);
// Stores every field the stages set; throws std::bad_alloc, leaving what was
// stored so far for clr_out.
void publishResult(const TPinWork& work, TPinRes& res);
