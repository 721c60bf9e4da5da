// The two process-wide parameter records and their routines.
#pragma once

#include <cstdint>

struct TUcDivPrm
{
    double a_th2, b_th2, a_ph2, b_ph2, f_eps, f_prz, f_tol;
    uint8_t b_prc;
    char M_dfi[64], M_gap[64];
    uint32_t n_thr;
    double f_srf;
    uint8_t b_out;
    char s_out[64], s_ext[64], s_wrz[64], s_pth[64];
    uint8_t b_dbg;
    char s_cha[64], s_dFi[64];
    double f_len, f_rad, f_res;
    int32_t i_col;
    uint8_t b_rti, b_prg;

    TUcDivPrm();
};

struct TUcOptPrm
{
    double a_th2, b_th2, a_ph2, b_ph2;
    uint8_t b_prc;
    char M_gap[64];
    uint32_t n_thr;
    int32_t T_bfs;
    double f_wid;
    int32_t n_rfr;
    double f_vis;
    int32_t i_sed;
    uint8_t b_out;
    char s_out[64], s_ext[64], s_wrz[64], s_pth[64];
    uint8_t b_dbg;
    char s_cha[64], s_gap[64], s_tbl[64];
    double f_alp, f_bet;
    int32_t n_sym;
    double f_len, f_rad, f_res;
    int32_t i_col;
    uint8_t b_rti, b_prg;

    TUcOptPrm();
};

void initDivParams(TUcDivPrm& p);
void initOptParams(TUcOptPrm& p);
void copyDivParams(TUcDivPrm& to, const TUcDivPrm& from);
void copyOptParams(TUcOptPrm& to, const TUcOptPrm& from);

// Copies at most 63 characters and the terminator into a 64-byte field.
void copyField(char (&to)[64], const char* from);

// The process-wide records the setters write.
TUcDivPrm& divParams();
TUcOptPrm& optParams();
