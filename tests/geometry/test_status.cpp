// The status texts the small flat libraries publish beside their codes.
#include <gtest/gtest.h>

#include <cstdint>

#include "qxClipXYRegionFromMesh/clipMsh.h"
#include "qxClipping3dMesh/clpMsh.h"
#include "qxMaxInner2dCircle/maxCir.h"
#include "qxMaxInner2dCircleMacro/insMac.h"
#include "qxMillMacroAbutment/pnt.h"
#include "qxOptimizeMillingDirection/fitCon.h"

// Pins the numbers of chosen status codes at compile time, so renumbering one stops the build,
// then checks at run time the text each library's statusText gives for a code. The table mixes
// named codes with bare numbers that must fall back to "unknown code".
static_assert(int(maxCirStatus::code::notFinite) == -5 && int(insMacStatus::code::notFinite) == -8);
static_assert(int(pntStatus::code::tooManyPoints) == -9 && int(fitConStatus::code::parameters) == -3);
static_assert(int(clpMshStatus::code::resultMemory) == -15 && int(clipMshStatus::code::vertexIndex) == -12);

TEST(FlatStatus, TextsOfTheSmallLibraries)
{
    // The bare numbers probe both ends and gaps: -6 is one below maxCir's notFinite (-5), while
    // clipMsh's -10 lies above vertexIndex (-12), so a range check alone would not do.
    const struct
    {
        const char* (*text)(int32_t);
        // A plain integer rather than an enum, so a row can hold a number no enumerator has.
        int32_t code;
        const char* expected;
    } cases[] = {
        {maxCirStatus::statusText, int(maxCirStatus::code::noItems), "no items"},
        {maxCirStatus::statusText, -6, "unknown code"},
        {insMacStatus::statusText, int(insMacStatus::code::noArcLengthTables), "arc-length tables"},
        {insMacStatus::statusText, int(insMacStatus::code::noFiniteGap), "no edge with a finite gap"},
        {pntStatus::statusText, int(pntStatus::code::ok), "done"},
        {pntStatus::statusText, int(pntStatus::code::runPoints), "a run's points"},
        {fitConStatus::statusText, int(fitConStatus::code::noNormals), "no normals"},
        {fitConStatus::statusText, -4, "unknown code"},
        {clpMshStatus::statusText, int(clpMshStatus::code::noneSelected), "no triangle of the selected classes"},
        {clpMshStatus::statusText, -1, "unknown code"},
        {clipMshStatus::statusText, int(clipMshStatus::code::grid),
         "grid: cell not positive and finite, or more than 2^20 cells a side"},
        {clipMshStatus::statusText, -10, "unknown code"},
    };
    // Compares characters, not pointers; a failure prints the code and the loop goes on to the
    // next row.
    for (const auto& c : cases)
        EXPECT_STREQ(c.text(c.code), c.expected) << c.code;
}
