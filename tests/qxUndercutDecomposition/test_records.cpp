// Clear and release calls, parameter records and setters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qxUndercutDecomposition/ucApi.h"
#include "ucParams.h"

TEST(UcRecords, IniReqSetsDefaults)
{
    TUcReq req;
    // The pattern makes a field that ini_Req leaves alone stand out; on memory that happened to be
    // zero the null checks would pass anyway.
    std::memset(&req, 0xAB, sizeof req);
    EXPECT_EQ(ini_Req(&req), 0);
    EXPECT_EQ(req.mesh.vertices, nullptr);
    EXPECT_EQ(req.roi.count, 0u);
    EXPECT_EQ(req.blank.items, nullptr);
    EXPECT_EQ(req.fixture.count, 0u);
    EXPECT_EQ(req.reserved40[0], nullptr);
    EXPECT_EQ(req.reserved80, 0u);
    EXPECT_EQ(req.a_ph2, 10.0);
    EXPECT_EQ(req.b_ph2, 170.0);
    EXPECT_EQ(req.reserved112, -1);
}

TEST(UcRecords, IniResKeepsTheCommonSection)
{
    TUcRes res;
    std::memset(&res, 0xCD, sizeof res);
    EXPECT_EQ(ini_Res(&res), 0);
    const auto* b = reinterpret_cast<const unsigned char*>(&res);
    for (size_t i = 0; i < sizeof res; ++i) {
        // The 96 bytes from 448 up to 544 keep the old pattern. Each other byte must be 0, padding
        // included, so a change to the layout of the record shows up here.
        const bool kept = i >= 448 && i < 544;
        EXPECT_EQ(b[i], kept ? 0xCD : 0) << "offset " << i;
    }
}

TEST(UcRecords, ClrResIsHarmlessOnClearedAndTwice)
{
    TUcRes res;
    ini_Res(&res);
    EXPECT_EQ(clr_Res(&res), 0);
    // A second call finds null pointers and counts of 0 and must still succeed.
    EXPECT_EQ(clr_Res(&res), 0);
    // Eight bytes hold the two indices that count and capacity announce. The list comes from
    // malloc because clr_Res takes over releasing it.
    res.singular.items = static_cast<uint32_t*>(std::malloc(8));
    res.singular.count = res.singular.capacity = 2;
    res.reserved0 = std::malloc(4);
    res.coverRatio = 0.5;
    EXPECT_EQ(clr_Res(&res), 0);
    EXPECT_EQ(res.singular.items, nullptr);
    EXPECT_EQ(res.singular.capacity, 0u);
    EXPECT_EQ(res.reserved0, nullptr);
    EXPECT_EQ(res.coverRatio, 0.5);  // numbers stay
}

TEST(UcParams, DefaultsOfBothRecords)
{
    // The constructor alone must give the defaults, without a call to initDivParams or
    // initOptParams.
    const TUcDivPrm d;
    EXPECT_STREQ(d.M_dfi, "adt");
    EXPECT_STREQ(d.M_gap, "thr");
    EXPECT_EQ(d.n_thr, 8u);
    EXPECT_EQ(d.f_prz, 50.0);
    EXPECT_EQ(d.b_rti, 1);
    EXPECT_EQ(std::strlen(d.s_pth), 5u);
    EXPECT_EQ(d.s_pth[2], 0x0C);
    const TUcOptPrm o;
    EXPECT_EQ(o.T_bfs, 3);
    EXPECT_EQ(o.n_rfr, 2);
    EXPECT_EQ(o.f_wid, 35.0);
    EXPECT_STREQ(o.s_tbl, "lin");
    EXPECT_EQ(o.i_col, 2);
}

TEST(UcParams, StringSettersTruncateAt63Characters)
{
    // These tests have no fixture, so the global record is saved and restored by hand.
    const TUcDivPrm saved = divParams();
    const std::string longer(200, 'x');
    EXPECT_EQ(div_s_out(longer.c_str()), 0);
    // The field has 64 bytes, and the last one is kept for the terminator, so 63 of the 200
    // characters remain.
    EXPECT_EQ(std::string(divParams().s_out), std::string(63, 'x'));
    EXPECT_STREQ(divParams().s_ext, "txt");  // the field behind is untouched
    EXPECT_EQ(div_s_out(""), 0);
    EXPECT_STREQ(divParams().s_out, "");

    TUcDivPrm copy;
    // The copy has to stop at the size of the field and write its own terminator, since the source
    // has none to stop at.
    std::memset(copy.s_wrz, 'y', sizeof copy.s_wrz);  // no terminator in the source
    copy.s_wrz[63] = 'y';
    TUcDivPrm target;
    copyDivParams(target, copy);
    EXPECT_EQ(std::strlen(target.s_wrz), 63u);
    EXPECT_STREQ(target.s_pth, copy.s_pth);
    copyDivParams(divParams(), saved);
}

TEST(UcParams, NumberSettersStoreWithoutChecks)
{
    const TUcOptPrm saved = optParams();
    // Values that a run refuses or ignores are stored as given. A thread count of 0, for instance,
    // is reported by get_opt as -46, not by the setter.
    const int32_t mode = -7;
    const double wid = -1.0;
    const uint32_t threads = 0;
    const uint8_t flag = 3;
    EXPECT_EQ(opt_T_bfs(&mode), 0);
    EXPECT_EQ(opt_f_wid(&wid), 0);
    EXPECT_EQ(opt_n_thr(&threads), 0);
    EXPECT_EQ(opt_b_rti(&flag), 0);
    EXPECT_EQ(optParams().T_bfs, -7);
    EXPECT_EQ(optParams().f_wid, -1.0);
    EXPECT_EQ(optParams().n_thr, 0u);
    // The flag is kept as 3 and not reduced to 1, so readers should test it for being non-zero.
    EXPECT_EQ(optParams().b_rti, 3);
    copyOptParams(optParams(), saved);
}
