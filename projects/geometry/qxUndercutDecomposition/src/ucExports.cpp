// The flat boundary: clear and release calls, and the two computations with
// every exception turned into a status.
#include <cstdlib>
#include <cstring>

#include "geokernel/gkRecords.h"
#include "qxUndercutDecomposition/ucApi.h"
#include "ucPipelines.h"

namespace {

// Keeps exceptions from crossing the flat interface. An int thrown by a failing check is returned
// as it is; anything else becomes kUcFailure.
template <class F>
int guarded(F&& run)
{
    try {
        run();
        return 0;
    } catch (int code) {
        return code;
    } catch (...) {
        return kUcFailure;
    }
}

}  // namespace

// Clears the request and sets a default section from 10 to 170 degrees.
UC_API int ini_Req(TUcReq* req)
{
    std::memset(static_cast<void*>(req), 0, sizeof(TUcReq));
    req->a_ph2 = 10.0;
    req->b_ph2 = 170.0;
    req->reserved112 = -1;
    return 0;
}

// For a fresh record: it overwrites pointers without freeing, so lists still held must go through
// clr_Res first.
UC_API int ini_Res(TUcRes* res)
{
    // The common section (offsets 448 to 543) keeps its contents.
    auto* bytes = reinterpret_cast<unsigned char*>(res);
    std::memset(bytes, 0, offsetof(TUcRes, commonSection));
    std::memset(bytes + offsetof(TUcRes, covered), 0, sizeof(TUcRes) - offsetof(TUcRes, covered));
    return 0;
}

// Frees what the result owns. The pointers must be initialised beforehand, and the plain ones are
// nulled so that a repeated call frees nothing twice.
UC_API int clr_Res(TUcRes* res)
{
    std::free(res->reserved0);
    res->reserved0 = nullptr;
    res->reserved8 = 0;
    releaseIdxList(res->singular);
    releaseIdxList(res->regular);
    releaseIdxLists(res->singularLands);
    releaseIdxLists(res->regularLands);
    releaseIdxList(res->covered);
    std::free(res->reserved560);
    res->reserved560 = nullptr;
    res->reserved568 = 0;
    return 0;
}

UC_API int get_div(TUcReq* req, TUcRes* res)
{
    return guarded([&] { runDivision(*req, *res); });
}

UC_API int get_opt(TUcReq* req, TUcRes* res)
{
    return guarded([&] { runOptimisation(*req, *res); });
}
