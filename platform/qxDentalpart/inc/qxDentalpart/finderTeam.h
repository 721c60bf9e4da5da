// Threads that each find screw channels with screwChannelFinder and, once their own work is
// done, help the probes of the members still at work, until every member is done. Each member
// keeps to its own job; a helper only works out pieces of another member's probe (a stretch of
// its triangles, slices of its walk ahead of it) and the owner puts them together in order, so
// every channel is what the member finds alone.
// Members on unequal cores (a loaded machine, a virtual one) then end together instead of all
// waiting for the slowest.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include "qxDentalpart/qxDentalpartApi.h"

namespace qxdental {

namespace detail {
struct teamState;
}

class QXDENTALPART_API finderTeam {
public:
    finderTeam();
    // Every enlisted member must have ended (work returned, or leave called) before.
    ~finderTeam();
    finderTeam(const finderTeam&) = delete;
    finderTeam& operator=(const finderTeam&) = delete;

    // Counts in a member before its thread starts, so that members already done wait for it.
    void enlist();
    // Counts out an enlisted member that will never call work (its thread did not start).
    void leave();
    // On an enlisted member's thread: runs job with the team's help for its probes, then helps
    // the others until every enlisted member has ended. An exception of job is thrown again
    // after that.
    void work(const std::function<void()>& job);
    // Pieces that members worked out for the others so far.
    size_t helped() const;

private:
    std::unique_ptr<detail::teamState> mState;
};

} // namespace qxdental
