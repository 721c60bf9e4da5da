// The slices of a line, step after step from a sample until past the mesh's end. In a finder
// team, idle members work out slices a few steps ahead of the owner, who takes them in order:
// a slice depends only on its sample, so the walk sees what it sees alone.
#pragma once
#include <exception>
#include <vector>
#include "teamState.h"
#include "tunnelProbe.h"

namespace qxdental::detail {

class lineProbe::walker final : public teamTask {
public:
    // Upwards (towards +direction) or downwards from the sample at t, which is not taken.
    walker(const lineProbe& probe, double t, bool up);
    ~walker() override;
    walker(const walker&) = delete;
    walker& operator=(const walker&) = delete;

    // The next sample and its slice; false once the sample lies past the mesh's end.
    bool next(double& u, slice& s);

    bool claim(size_t& piece) override;
    void run(size_t piece) override;
    int inFlight() const override { return mInFlight; }

private:
    static constexpr size_t kAhead = 8;  // samples beyond the owner's that may be worked out
    struct cell {
        slice s;
        bool ready = false;
        std::exception_ptr failure;
    };
    bool past(double u) const;
    double after(double u) const { return mUp ? u + mProbe.mStep : u - mProbe.mStep; }
    bool nextAlone(double& u, slice& s);
    // Under the lock: samples up to index k, unless one before lies past the end.
    void sampleTo(size_t k);
    // Without the lock: the piece's slice, handed in under it.
    void work(size_t piece, double u, scratch& room);

    const lineProbe& mProbe;
    const bool mUp;
    teamState* const mTeam;
    double mU;  // the last sample (alone) or the first one (in a team)
    bool mStarted = false;
    // In a team, under its lock:
    std::vector<double> mSamples;
    std::vector<cell> mCells;
    size_t mEnd = SIZE_MAX;  // index of the first sample past the end, once known
    size_t mTaken = 0;       // samples below are claimed
    size_t mUsed = 0;        // samples below are handed to the owner
    int mInFlight = 0;
    bool mClosed = false;
};

} // namespace qxdental::detail
