/*
 * Lets members of a team share loops and other open tasks. sharePieces turns a loop into a
 * loopTask on the owner's stack and lists it in the team's open tasks; members whose own job has
 * ended claim pieces there through claimPiece and run them. One lock guards the task list, the
 * counters and the claims, and is released while a piece is computed. Changes that a waiting
 * thread may depend on are announced through the condition variable change.
 */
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
    // Sorts a copy, so the open list keeps its order. Ties go to the task opened first: with 2, 0
    // and 0 pieces in flight, the second task is asked first.
    std::vector<teamTask*> order(s.open);
    std::stable_sort(order.begin(), order.end(),
                     [](const teamTask* a, const teamTask* b) { return a->inFlight() < b->inFlight(); });
    for (teamTask* t : order)
        if (t->claim(piece)) return t;
    return nullptr;
}

// Pieces of a loop, open to the team until all are claimed.
class loopTask final : public teamTask {
public:
    loopTask(teamState& s, size_t count, const std::function<void(size_t)>& piece)
        : mTeam(s), mCount(count), mPiece(piece) {}
    // The caller holds the team's lock, since mNext and mInFlight are plain counters.
    bool claim(size_t& piece) override {
        if (mNext >= mCount) return false;
        piece = mNext++;
        ++mInFlight;
        return true;
    }
    void run(size_t piece) override {
        std::exception_ptr failure;
        try {
            mPiece(piece);
        } catch (...) {
            // Kept for the owner, so a failing piece does not throw in the helper that ran it.
            // Later pieces still run, and the first failure recorded is the one rethrown.
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> l(mTeam.lock);
        if (failure && !mFailure) mFailure = failure;
        --mInFlight;
        // Notified before the lock is released: once the owner sees zero in flight, it may return
        // and destroy this task.
        mTeam.change.notify_all();
    }
    int inFlight() const override { return mInFlight; }

    // On the owner's thread: opens the loop, works pieces until none is free, waits for the rest.
    void runAll() {
        std::unique_lock<std::mutex> l(mTeam.lock);
        mTeam.open.push_back(this);
        mTeam.change.notify_all();
        size_t piece = 0;
        while (claim(piece)) {
            l.unlock();
            run(piece);
            l.lock();
        }
        // Off the list first, so no member can reach the task any more; then the pieces already
        // claimed are awaited, as they use this object and the caller's function.
        std::erase(mTeam.open, this);
        mTeam.change.wait(l, [this] { return mInFlight == 0; });
        if (mFailure) std::rethrow_exception(mFailure);
    }

private:
    teamState& mTeam;
    const size_t mCount;
    const std::function<void(size_t)>& mPiece;
    size_t mNext = 0;
    int mInFlight = 0;
    std::exception_ptr mFailure;
};

} // namespace

teamState* currentTeam() { return tTeam; }

void sharePieces(size_t count, const std::function<void(size_t)>& piece) {
    teamState* team = tTeam;
    // Members that are helping have no current team, so a loop inside a helped piece runs inline
    // on their thread.
    if (!team || count < 2) {
        for (size_t i = 0; i < count; ++i) piece(i);
        return;
    }
    loopTask(*team, count, piece).runAll();
}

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
    // Counted out before helping, so members wait only for jobs still running, not for each
    // other's help.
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
        // Tested only when no piece was free, and under the same lock as the wait, so no
        // notification is lost in between.
        if (s.active == 0) break;
        ++s.idle;
        s.change.wait(l);
        --s.idle;
    }
    l.unlock();
    if (failure) std::rethrow_exception(failure);
}

} // namespace qxdental
