/* The flat records as a C compiler lays them out: the header must stay plain C. */
#include "flatRecords/flatRecords.h"

const size_t kFlatRecordSizesC[] = {
    sizeof(T2DVECF),    sizeof(T3DVECF),    sizeof(T3DMESH),   sizeof(T2DPOLY), sizeof(T3DPOLY),
    sizeof(T2DPOLYSET), sizeof(T3DPOLYSET), sizeof(T2DPSLG),   sizeof(T3DPSLG), sizeof(T3DSGM),
    sizeof(T3DSGMLIST), sizeof(TIDXLIST),   sizeof(TIDXLISTS), sizeof(TSECTOR),
    offsetof(T3DMESH, triangleCount), offsetof(T2DPSLG, segmentCount), offsetof(TSECTOR, length),
};
const size_t kFlatRecordCountC = sizeof kFlatRecordSizesC / sizeof kFlatRecordSizesC[0];
