// "par.ini": one item a line, with the padded labels the readers of these dumps expect.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include "nestSettings.h"
#include "textFormat.h"

namespace qxdental {

// True only when the file was opened, every byte was written and the close succeeded. An existing
// file is emptied first, so a failed write does not leave the old content behind.
bool writeTextFile(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts too, because buffered data may only reach the disk at that point.
    return std::fclose(f) == 0 && ok;
}

namespace {

// section: the label alone; f64: "%lf"; i32: "%d " (one blank after); i32bare: "%d";
// left/right: the interval arrays as "%lf " each; text: rot_win and one blank.
enum class item { section, f64, i32, i32bare, left, right, text };
// One output line. The offset is used by f64, i32 and i32bare only; the other kinds carry 0 and
// find their data by name in dumpParameters.
struct line {
    const char* label;
    item kind;
    size_t offset;
};

// The label is given apart from the field because it carries padding and can differ from the
// member name: "err_Ns  =" prints err_dir. As in the settings table, the macro chosen must fit the
// member's type, since the value is read through a cast pointer.
#define F(label, field) {label, item::f64, offsetof(nestParameters, field)}
#define I(label, field) {label, item::i32, offsetof(nestParameters, field)}
#define B(label, field) {label, item::i32bare, offsetof(nestParameters, field)}
#define SECTION(label) {label, item::section, 0}
// The order of the rows is the order of the lines in the file, and the blanks inside the labels
// are written as they stand. With err_Ra at 50 its row gives "err_Ra  =50.000000".
const line kLines[] = {
    SECTION("[Error]     "),
    F("err_Gw_0=", err_Gw_0), F("err_Gw_1=", err_Gw_1), F("err_Gw_2=", err_Gw_2), F("err_Gw_3=", err_Gw_3),
    F("err_Gw_4=", err_Gw_4), F("err_Ra  =", err_Ra), F("err_CoX =", err_CoX), F("err_CoY =", err_CoY),
    I("err_Vol =", err_Vol), F("err_CiX =", err_CiX), F("err_CiY =", err_CiY), F("err_CiR =", err_CiR),
    I("err_Ns  =", err_dir), F("err_Ex  =", err_Ex), F("err_Mx  =", err_Mx),
    SECTION("[NxN]      "),
    F("nxn_del=", nxn_del), F("nxn_bx0=", nxn_bx0), F("nxn_by0=", nxn_by0), F("nxn_bx1=", nxn_bx1),
    F("nxn_by1=", nxn_by1), I("nxn_thr=", nxn_thr), F("nxn_x0 =", nxn_x0), F("nxn_y0 =", nxn_y0),
    SECTION("[Amo]      "),
    I("amo_cnt=", amo_cnt), F("amo_eps=", amo_eps), F("amo_del=", amo_del), I("amo_thr=", amo_thr),
    F("amo_x0 =", amo_x0), F("amo_y0 =", amo_y0),
    SECTION("[Teil]    "), F("tei_Re=", tei_Re),
    SECTION("[Ronde]   "), F("ron_Re=", ron_Re), F("ron_Mx=", ron_Mx), F("ron_Ar=", ron_Ar), F("ron_Qu=", ron_Qu),
    SECTION("[Rot]      "), I("rot_cnt=", rot_cnt), {"rot_wiL=", item::left, 0}, {"rot_wiR=", item::right, 0},
    F("rot_wi0=", rot_wi0), F("rot_wi1=", rot_wi1), F("rot_dwi=", rot_dwi), {"rot_win=", item::text, 0},
    I("rot_typ=", rot_typ),
    SECTION("[Product]   "),
    B("pro_boost=", pro_boost), B("pro_overl=", pro_overl), B("pro_conct=", pro_conct), B("pro_screw=", pro_screw),
    B("pro_taggs=", pro_taggs), B("pro_local=", pro_local), B("pro_order=", pro_order),
    SECTION("[Offsets] "), F("off_osc=", off_osc), F("off_con=", off_con), F("off_ron=", off_ron),
    SECTION("[LocalMod] "), F("loc_del=", loc_del), F("loc_len=", loc_len),
    SECTION("[Collfree] "),
    I("fre_cnt=", fre_cnt), F("fre_eps=", fre_eps), F("fre_del=", fre_del), F("fre_max=", fre_max), F("fre_srf=", fre_srf),
    SECTION("[Response] "),
    F("res_er0=", res_er0), F("res_er1=", res_er1), F("res_er2=", res_er2), F("res_er3=", res_er3),
    F("res_fnc=", res_fnc), F("res_win=", res_win), F("res_x0 =", res_x0), F("res_y0 =", res_y0),
    SECTION("[Logging] "), I("log_lev=", log_lev),
    SECTION("[Time] "), I("tim_mil=", tim_mil),
};
#undef F
#undef I
#undef B
#undef SECTION

} // namespace

// Builds the whole text in memory and writes it in one go. The record is only read, and a failed
// write is not reported to the caller.
void dumpParameters(const nestParameters& p, const std::string& path)
{
    const auto* base = reinterpret_cast<const unsigned char*>(&p);
    std::string s;
    for (const line& l : kLines) {
        s += l.label;
        switch (l.kind) {
        case item::section: break;
        case item::f64: appendFixed(s, *reinterpret_cast<const double*>(base + l.offset)); break;
        // The trailing blank is part of the format and is what separates this kind from i32bare:
        // amo_cnt at 80 gives "amo_cnt=80 ", while pro_boost at 1 gives "pro_boost=1".
        case item::i32: appendInt(s, *reinterpret_cast<const int32_t*>(base + l.offset)); s += ' '; break;
        case item::i32bare: appendInt(s, *reinterpret_cast<const int32_t*>(base + l.offset)); break;
        case item::left:
        case item::right: {
            const double* values = l.kind == item::left ? p.rot_wiL : p.rot_wiR;
            // A null array or a count of 0 leaves the label alone on its line. Two values 10 and
            // 20 give "rot_wiL=10.000000 20.000000 ", with a blank after the last one as well.
            for (int32_t k = 0; values && k < p.rot_cnt; ++k) {
                appendFixed(s, values[k]);
                s += ' ';
            }
            break;
        }
        // The length is bounded by the field size, so the read stays inside the array even when
        // the text has no terminating zero.
        case item::text: s.append(p.rot_win, strnlen(p.rot_win, sizeof p.rot_win)); s += ' '; break;
        }
        // Also ends the section lines, which consist of the label alone.
        s += '\n';
    }
    writeTextFile(path, s);
}

} // namespace qxdental
