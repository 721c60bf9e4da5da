/*
 * Walks a probe's line sample by sample in one direction and hands out the slice at each. Without
 * a team, next computes each slice itself; with one, the walker is an open task whose slices
 * helpers compute ahead into mCells, while next delivers them strictly in order. Samples, cells
 * and counters are guarded by the team's lock.
 */
#include "lineWalker.h"
#include <mutex>

namespace qxdental::detail {

// The walk starts one step away from t: from 1.0 upwards with step 0.02, the first sample is 1.02.
lineProbe::walker::walker(const lineProbe& probe, double t, bool up)
    : mProbe(probe), mUp(up), mTeam(currentTeam()), mU(up ? t + probe.mStep : t - probe.mStep) {
    if (!mTeam) return;
    std::lock_guard<std::mutex> l(mTeam->lock);
    mTeam->open.push_back(this);
    mTeam->change.notify_all();
}

lineProbe::walker::~walker() {
    if (!mTeam) return;
    std::unique_lock<std::mutex> l(mTeam->lock);
    mClosed = true;
    std::erase(mTeam->open, this);
    // Helpers still working for this walk hand in before it goes.
    mTeam->change.wait(l, [this] { return mInFlight == 0; });
}

bool lineProbe::walker::past(double u) const {
    // One step of overshoot is allowed: with mHi 5 and step 0.02, 5.01 is still sampled and 5.03
    // ends the walk.
    return mUp ? u > mProbe.mHi + mProbe.mStep : u < mProbe.mLo - mProbe.mStep;
}

bool lineProbe::walker::nextAlone(double& u, slice& s) {
    if (mStarted) mU = after(mU);
    mStarted = true;
    if (past(mU)) return false;
    u = mU;
    s = mProbe.sliceAt(u);
    return true;
}

void lineProbe::walker::sampleTo(size_t k) {
    // Each position follows from the one before, so samples are made in order. mEnd stays SIZE_MAX
    // until the range runs out, then holds the number of samples.
    while (mSamples.size() <= k && mEnd == SIZE_MAX) {
        const double u = mSamples.empty() ? mU : after(mSamples.back());
        if (past(u)) {
            mEnd = mSamples.size();
            return;
        }
        mSamples.push_back(u);
        mCells.emplace_back();
    }
}

bool lineProbe::walker::claim(size_t& piece) {
    // Bounds the work done ahead: if kAhead were 4 and 3 samples were used, pieces up to index 6
    // could be claimed.
    if (mClosed || mTaken >= mUsed + kAhead) return false;
    sampleTo(mTaken);
    if (mTaken >= mEnd) return false;
    piece = mTaken++;
    ++mInFlight;
    return true;
}

// Called without the lock, which it takes only to store the result. The owner passes the probe's
// own scratch, a helper one belonging to its thread.
void lineProbe::walker::work(size_t piece, double u, scratch& room) {
    slice s;
    std::exception_ptr failure;
    try {
        s = mProbe.sliceAt(u, room);
    } catch (...) {
        failure = std::current_exception();
    }
    std::lock_guard<std::mutex> l(mTeam->lock);
    mCells[piece] = {s, true, failure};
    --mInFlight;
    mTeam->change.notify_all();
}

void lineProbe::walker::run(size_t piece) {
    thread_local scratch room;
    double u;
    {
        std::lock_guard<std::mutex> l(mTeam->lock);
        // Read under the lock because sampleTo may be adding samples meanwhile.
        u = mSamples[piece];
    }
    work(piece, u, room);
}

bool lineProbe::walker::next(double& u, slice& s) {
    if (!mTeam) return nextAlone(u, s);
    std::unique_lock<std::mutex> l(mTeam->lock);
    const size_t k = mUsed;
    for (;;) {
        sampleTo(k);
        if (k >= mEnd) return false;
        if (mCells[k].ready) break;
        size_t piece = 0;
        if (claim(piece)) {
            // The owner's own slices (its sample, or one ahead while a helper has it).
            const double at = mSamples[piece];
            l.unlock();
            work(piece, at, mProbe.mScratch);
            l.lock();
            continue;
        }
        mTeam->change.wait(l);
    }
    const cell c = mCells[k];
    ++mUsed;
    // Using a sample moves the window on by one, so an idle member may now find a piece to claim.
    if (mTeam->idle) mTeam->change.notify_all();
    // A failure surfaces only when the walk reaches its sample, as it would when walking alone.
    if (c.failure) std::rethrow_exception(c.failure);
    u = mSamples[k];
    s = c.s;
    return true;
}

} // namespace qxdental::detail
