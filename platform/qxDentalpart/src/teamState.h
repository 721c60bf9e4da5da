// What a finder team shares: the members still at work and the work open for help.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace qxdental::detail {

// Work that idle members can take pieces of (a loop, a walk). claim runs under the team's lock; run works a
// claimed piece out without it and takes the lock itself to hand the piece in.
class teamTask {
public:
    virtual ~teamTask() = default;
    // A free piece, false when none is free now.
    virtual bool claim(size_t& piece) = 0;
    virtual void run(size_t piece) = 0;
    // Pieces claimed and not handed in yet.
    virtual int inFlight() const = 0;
};

struct teamState {
    std::mutex lock;
    std::condition_variable change;  // a member ended, a task opened or closed, a piece came in
    int active = 0;                  // enlisted members not ended
    int idle = 0;                    // members waiting for a piece
    size_t helped = 0;               // pieces worked out for others
    std::vector<teamTask*> open;
};

// The team of the calling thread while it runs a member's job; null elsewhere.
teamState* currentTeam();

// piece(0), …, piece(count - 1) in any order, on the calling thread and, in a team, on its idle
// members too; returns when all are done, throwing again the first failure of a piece.
void sharePieces(size_t count, const std::function<void(size_t)>& piece);

} // namespace qxdental::detail
