// White-box access to the process-wide part-type table for the tests.
#pragma once

namespace qxdentalbase::detail {
// Back to the state at load: nothing loaded, nothing stored.
void forgetPartTypeTable();
}
