#include "endingSignals.h"
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include "qx/replaceFile.h"
#include "removeTree.h"

namespace qx {

namespace detail {

namespace {

enum : int { kFree, kFilling, kKept };

struct slot {
    std::atomic<int> state{kFree};
    int folder = -1;
    bool tree = false;
    char name[NAME_MAX + 1] = {};
};

} // namespace

const int kEndingSignals[3] = {SIGTERM, SIGHUP, SIGINT};

namespace {

// More than any command writes at once; a process with more open writes leaves the rest.
constexpr int kSlots = 64;
slot gSlots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

} // namespace

int keepForSignals(int folder, const std::string& name, bool tree) {
    if (name.size() > NAME_MAX) return -1;
    static std::atomic<unsigned> next{0};
    for (int tries = 0; tries < kSlots; ++tries) {
        // Round the table: a slot just given up is taken last, so a handler still reading its
        // name meets it unchanged.
        const int k = static_cast<int>(next++ % kSlots);
        int expected = kFree;
        if (!gSlots[k].state.compare_exchange_strong(expected, kFilling)) continue;
        gSlots[k].folder = folder;
        gSlots[k].tree = tree;
        std::memcpy(gSlots[k].name, name.c_str(), name.size() + 1);
        gSlots[k].state.store(kKept, std::memory_order_release);
        return k;
    }
    return -1;
}

void forgetForSignals(int slot) {
    if (slot >= 0 && slot < kSlots) gSlots[slot].state.store(kFree, std::memory_order_release);
}

namespace {

// Deeper private folders than this are left from that depth down.
constexpr size_t kTreeDepth = 32;

void removeKept(const slot& s) {
    if (!s.tree) {
        ::unlinkat(s.folder, s.name, 0);
        return;
    }
    treeLevel levels[kTreeDepth];
    treeLevels room{levels, kTreeDepth, nullptr, nullptr};
    removeTreeAt(s.folder, s.name, room);
}

// Only calls that are safe in a handler: the files go, then the signal is raised again with its
// own action, to be taken as this handler returns.
void onEndingSignal(int signal) {
    const int saved = errno;
    for (slot& s : gSlots)
        if (s.state.load(std::memory_order_acquire) == kKept) removeKept(s);
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    ::raise(signal);
    errno = saved;
}

} // namespace

} // namespace detail

endingSignalsHeld::endingSignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int s : detail::kEndingSignals) sigaddset(&ending, s);
    ::pthread_sigmask(SIG_BLOCK, &ending, &mBefore);
}

endingSignalsHeld::~endingSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &mBefore, nullptr); }

removedOnSignals::removedOnSignals(const directory& folder) {
    const std::string path = folder.utf8();
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos || cut + 1 == path.size()) return;
    mFolder = ::open(cut == 0 ? "/" : path.substr(0, cut).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mFolder >= 0) mSlot = detail::keepForSignals(mFolder, path.substr(cut + 1), true);
}

removedOnSignals::removedOnSignals(int folder, const std::string& name) {
    mFolder = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (mFolder >= 0) mSlot = detail::keepForSignals(mFolder, name, true);
}

removedOnSignals::~removedOnSignals() {
    detail::forgetForSignals(mSlot);
    if (mFolder >= 0) ::close(mFolder);
}

void removeTemporariesOnSignals() {
    for (const int signal : detail::kEndingSignals) {
        struct sigaction now = {};
        // An ignored signal stays ignored, and a handler of the program's own stays.
        if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
        struct sigaction removing = {};
        removing.sa_handler = detail::onEndingSignal;
        sigfillset(&removing.sa_mask);
        ::sigaction(signal, &removing, nullptr);
    }
}

} // namespace qx
