// The division on real crowns and preparations.
#include <gtest/gtest.h>

#include "realdata.h"

TEST(UcRealData, Placeholder)
{
    REALDATA_OR_SKIP("stl");
}
