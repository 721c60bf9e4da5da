/*
 * Builds the nestSettings of one request from the fixture type's properties, the host's start
 * conditions and one application setting. A table pairs property names with offsets into
 * nestParameters, and readNestSettings walks it first to fill the plain fields. The later steps
 * rely on that walk: local mode overwrites some of the table's values, and the overlap switch is
 * saved before the record's own copy is forced to 1. Property reads all end in readAs, which falls
 * back to the caller's default instead of reporting an error.
 */
#include "nestSettings.h"
#include <cmath>
#include <cstddef>
#include <type_traits>
#include "qx/convert.h"
#include "qxDental/nestInitConditionProperties.h"
#include "qxappBase/appGlobals.h"

namespace qxdental {

namespace {

enum class kind { i32, f64 };
// One row of the table. The default is held as a double for both kinds and is cast back for i32
// rows, which is exact for the small whole numbers used here.
struct key {
    const char16_t* name;
    size_t offset;
    kind type;
    double def;
};

// The member name is also the property name, so renaming a member changes which property is read.
// The kind must match the member's real type, because the value is written through a pointer cast
// from the offset: f64 on an int32_t member would overwrite its neighbour.
#define NEST_KEY(f, t, d) {u## #f, offsetof(nestParameters, f), kind::t, d}
// Every field read from the fixture type's properties, with its default.
const key kKeys[] = {
    NEST_KEY(err_Gw_0, f64, 9),     NEST_KEY(err_Gw_1, f64, 0.5),   NEST_KEY(err_Gw_2, f64, 0.3),
    NEST_KEY(err_Gw_3, f64, 0.1),   NEST_KEY(err_Gw_4, f64, 0),     NEST_KEY(err_Ra, f64, 50),
    NEST_KEY(err_CoX, f64, 0),      NEST_KEY(err_CoY, f64, 0),      NEST_KEY(err_dir, i32, 0),
    NEST_KEY(err_Vol, i32, 2),      NEST_KEY(err_CiX, f64, 0),      NEST_KEY(err_CiY, f64, 0),
    NEST_KEY(err_CiR, f64, 25),     NEST_KEY(err_Ex, f64, 5),       NEST_KEY(err_Mx, f64, 7860),
    NEST_KEY(nxn_del, f64, 6.5),    NEST_KEY(nxn_bx0, f64, -50),    NEST_KEY(nxn_by0, f64, -50),
    NEST_KEY(nxn_bx1, f64, 50),     NEST_KEY(nxn_by1, f64, 50),     NEST_KEY(nxn_thr, i32, 4),
    NEST_KEY(nxn_x0, f64, 0),       NEST_KEY(nxn_y0, f64, 0),       NEST_KEY(amo_cnt, i32, 80),
    NEST_KEY(amo_eps, f64, 0.05),   NEST_KEY(amo_del, f64, 3.5),    NEST_KEY(amo_thr, i32, 8),
    NEST_KEY(amo_x0, f64, 0),       NEST_KEY(amo_y0, f64, 0),       NEST_KEY(tei_Re, f64, 0.55),
    NEST_KEY(ron_Re, f64, 0.05),    NEST_KEY(ron_Mx, f64, 7860),    NEST_KEY(ron_Ar, f64, 0),
    NEST_KEY(ron_Qu, f64, 0),       NEST_KEY(rot_wi0, f64, 0),      NEST_KEY(rot_wi1, f64, 360),
    NEST_KEY(rot_dwi, f64, 10),     NEST_KEY(rot_typ, i32, 0),      NEST_KEY(pro_boost, i32, 1),
    NEST_KEY(pro_overl, i32, 1),    NEST_KEY(pro_conct, i32, 0),    NEST_KEY(pro_screw, i32, 0),
    NEST_KEY(pro_local, i32, 0),    NEST_KEY(pro_order, i32, 0),    NEST_KEY(off_osc, f64, 2.5),
    NEST_KEY(off_con, f64, 0.5),    NEST_KEY(off_ron, f64, 5),      NEST_KEY(loc_del, f64, 0.5),
    NEST_KEY(loc_len, f64, 10),     NEST_KEY(fre_cnt, i32, 5),      NEST_KEY(fre_eps, f64, 0.01),
    NEST_KEY(fre_del, f64, 0.05),   NEST_KEY(fre_max, f64, 1),      NEST_KEY(fre_srf, f64, 0),
    NEST_KEY(res_er0, f64, 0),      NEST_KEY(res_er1, f64, 0),      NEST_KEY(res_er2, f64, 0),
    NEST_KEY(res_er3, f64, 0),      NEST_KEY(res_fnc, f64, 0),      NEST_KEY(res_win, f64, 0),
    NEST_KEY(res_x0, f64, 0),       NEST_KEY(res_y0, f64, 0),       NEST_KEY(log_lev, i32, 0),
};
#undef NEST_KEY

template <class T> T readAs(const qx::const_refPtr<valueSet>& p, const char16_t* name, T def)
{
    if (!p) return def;
    qx::genericValue v;
    if (!p->getProperty(qx::scString(name), v)) return def;
    // Starting from the default gives getValue an initialised target; a failed conversion returns
    // def itself, whatever was left in out.
    T out = def;
    if (!v.getValue(out)) return def;
    // The overlap limits compare with the kernel's "nothing placed" (the largest double).
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(out)) return def;
    return out;
}

qx::const_refPtr<valueSet> asSet(const qx::const_refPtr<fixtureTypeProperties>& p)
{
    // A null pointer is not tested here; readAs does that and returns the default.
    return qx::const_refPtr<valueSet>(p.get());
}

} // namespace

int32_t readInt(const qx::const_refPtr<fixtureTypeProperties>& p, const char16_t* key, int32_t def)
{
    return readAs<int32_t>(asSet(p), key, def);
}

double readDouble(const qx::const_refPtr<fixtureTypeProperties>& p, const char16_t* key, double def)
{
    return readAs<double>(asSet(p), key, def);
}

qx::string readText(const qx::const_refPtr<fixtureTypeProperties>& p, const char16_t* key, const qx::string& def)
{
    return readAs<qx::string>(asSet(p), key, def);
}

double appSetting(const char16_t* name, double def)
{
    // The host keeps its settings as texts; one that does not read as a finite number is not
    // set (an infinite part offset left the parts without outlines, free to lie anywhere).
    qx::string text;
    if (!appGlobals::instance().value(qx::string(name), text)) return def;
    double out = def;
    // Both tests must pass, so a text that converts to infinity or NaN gives def just like one
    // that does not convert.
    return qx::dtconvert(out, text) && std::isfinite(out) ? out : def;
}

void readNestSettings(const qx::const_refPtr<fixtureTypeProperties>& properties, nestSettings& out)
{
    nestParameters& p = out.record.get();
    // The interval arrays and rot_cnt have no row in the table, so a reused record would otherwise
    // keep the intervals of its previous request.
    out.record.resetIntervals();
    // The offsets count bytes, so the base has to be a byte pointer before they are added.
    auto* base = reinterpret_cast<unsigned char*>(&p);
    for (const key& k : kKeys) {
        if (k.type == kind::i32)
            *reinterpret_cast<int32_t*>(base + k.offset) = readInt(properties, k.name, static_cast<int32_t>(k.def));
        else
            *reinterpret_cast<double*>(base + k.offset) = readDouble(properties, k.name, k.def);
    }
    // These two have no row in the table either and are set by hand.
    p.pro_taggs = 0;
    p.tim_mil = 0;
    // Stored as UTF-8 in a fixed-size field; setRotWin shortens a text that is too long.
    out.record.setRotWin(readText(properties, u"rot_win", u"30,60,90,120").toUtf8());
    out.errCos = readInt(properties, u"err_cos", 1);
    out.errMag = readInt(properties, u"err_mag", 1);
    out.rotAut = readInt(properties, u"rot_aut", 1) != 0;

    // Local mode, switched on by the host's start conditions.
    qx::refPtr<nestInitConditionProperties> init = nestInitConditionProperties::instance();
    // A missing instance or property gives 0, which selects the branch without local mode.
    const int32_t location = readAs<int32_t>(qx::const_refPtr<valueSet>(init.get()), u"location", 0);
    // Both branches set pro_local, so the start conditions decide it whatever the table read.
    if (location == 2) {
        p.pro_local = 1;
        // With the table defaults (loc_len 10, loc_del 0.5) amo_del goes from 3.5 to 0.5 and
        // err_Gw_1 to err_Gw_3 from 0.5, 0.3, 0.1 to 0, 0, 0.5. A loc_len of 0 or less keeps the
        // values read above.
        if (p.loc_len > 0) {
            p.amo_del = p.loc_del;
            p.err_Gw_1 = 0;
            p.err_Gw_2 = 0;
            p.err_Gw_3 = 0.5;
        }
    } else {
        p.pro_local = 0;
        p.loc_len = 0;
    }

    // The configured overlap switch picks the refinement; the kernel always gets 1.
    out.overlapFlag = p.pro_overl;
    p.pro_overl = 1;
    // Without the setting this is 2 * 0.1 = 0.2, the same as the member's initial value.
    out.partOffset = 2 * appSetting(u"partsecurityoffset", 0.1);
}

} // namespace qxdental
