/*
 * Pins down which constructor argument each getter returns and how times follow from lengths and
 * feed rates.
 */
#include <gtest/gtest.h>
#include "qxMill/jobStatistics.h"

TEST(jobStatistics, timesAndLengths) {
    qxmill::jobStatistics s(120.0, 754.4, 300.5, 60.0, 7);
    EXPECT_EQ(s.G0Length(), 120.0);
    EXPECT_EQ(s.G1Length(), 300.5);
    EXPECT_EQ(s.toolID(), 7);
    // A rate of 0 selects the stored time: 754.4 s reads as 12 min 34 s.
    EXPECT_EQ(s.G0Time(0.0).nallminutes(), 12);
    EXPECT_EQ(s.G0Time(0.0).seconds(), 34);
    EXPECT_EQ(s.G1Time(u"").nallseconds(), 60);
    EXPECT_EQ(s.G0Time(60.0).nallseconds(), 120); // 120 mm at 60 mm/min
    EXPECT_EQ(qxmill::jobStatistics().G1Time(u"").nallmilliseconds(), 0);
    EXPECT_EQ(qxmill::jobStatistics(0, -5, 0, 1e300, 0).G0Time(0).nallmilliseconds(), 0);
}
