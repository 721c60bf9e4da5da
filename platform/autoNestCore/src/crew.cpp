#include "crew.h"
#include <utility>

namespace anc {

crew::~crew()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : pool_) t.join();
}

void crew::drain()
{
    try {
        for (size_t i; (i = next_.fetch_add(1)) < n_;) (*fn_)(i);
    } catch (...) {
        next_.store(n_);  // the others stop too
        std::lock_guard<std::mutex> g(lock_);
        if (!failure_) failure_ = std::current_exception();
    }
}

void crew::work()
{
    uint64_t seen = 0;
    std::unique_lock<std::mutex> l(lock_);
    for (;;) {
        wake_.wait(l, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        // A worker that wakes once every call is taken stays out: the loop does not wait for
        // workers the system has not run yet (on a busy machine, most of a small loop's time).
        if (next_.load() >= n_) continue;
        ++active_;
        l.unlock();
        drain();
        l.lock();
        // A worker in a loop is counted, so none can still be in it when the next starts.
        if (--active_ == 0) idle_.notify_one();
    }
}

void crew::run(size_t n, const std::function<void(size_t)>& fn)
{
    if (size() == 1 || n <= 1) {
        for (size_t i = 0; i < n; ++i) fn(i);
        return;
    }
    while (pool_.size() + 1 < static_cast<size_t>(size())) pool_.emplace_back([this] { work(); });
    {
        std::lock_guard<std::mutex> g(lock_);
        fn_ = &fn;
        n_ = n;
        next_.store(0);
        ++generation_;
    }
    wake_.notify_all();
    drain();
    std::unique_lock<std::mutex> l(lock_);
    idle_.wait(l, [&] { return active_ == 0; });
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

} // namespace anc
