#include "qxDentalpart/finderTeam.h"
#include <algorithm>
#include <exception>
#include "teamState.h"

namespace qxdental {

namespace detail {

namespace {
thread_local teamState* tTeam = nullptr;

// A free piece of the open task with the fewest pieces in flight that has one.
teamTask* claimPiece(teamState& s, size_t& piece) {
    std::vector<teamTask*> order(s.open);
    std::stable_sort(order.begin(), order.end(),
                     [](const teamTask* a, const teamTask* b) { return a->inFlight() < b->inFlight(); });
    for (teamTask* t : order)
        if (t->claim(piece)) return t;
    return nullptr;
}

} // namespace

teamState* currentTeam() { return tTeam; }

} // namespace detail

finderTeam::finderTeam() : mState(std::make_unique<detail::teamState>()) {}

finderTeam::~finderTeam() = default;

void finderTeam::enlist() {
    std::lock_guard<std::mutex> l(mState->lock);
    ++mState->active;
}

void finderTeam::leave() {
    std::lock_guard<std::mutex> l(mState->lock);
    --mState->active;
    mState->change.notify_all();
}

size_t finderTeam::helped() const {
    std::lock_guard<std::mutex> l(mState->lock);
    return mState->helped;
}

void finderTeam::work(const std::function<void()>& job) {
    detail::teamState& s = *mState;
    std::exception_ptr failure;
    detail::tTeam = &s;
    try {
        job();
    } catch (...) {
        failure = std::current_exception();
    }
    detail::tTeam = nullptr;
    std::unique_lock<std::mutex> l(s.lock);
    --s.active;
    s.change.notify_all();
    for (;;) {
        size_t piece = 0;
        if (detail::teamTask* t = detail::claimPiece(s, piece)) {
            l.unlock();
            t->run(piece);
            l.lock();
            ++s.helped;
            continue;
        }
        if (s.active == 0) break;
        ++s.idle;
        s.change.wait(l);
        --s.idle;
    }
    l.unlock();
    if (failure) std::rethrow_exception(failure);
}

} // namespace qxdental
