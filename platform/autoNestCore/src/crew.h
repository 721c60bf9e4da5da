// Worker threads kept for one search: started at its first loop of more than one call,
// handed one loop after another, and joined when the crew ends, before the search returns.
// Starting threads for every small loop cost more than the loops themselves, and a search
// that never shares out work starts none.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace anc {

class crew {
public:
    explicit crew(int threads) : threads_(threads) {}  // the calling thread counts as one
    ~crew();
    crew(const crew&) = delete;
    crew& operator=(const crew&) = delete;

    int size() const { return threads_ > 1 ? threads_ : 1; }
    // Runs fn(0 .. n-1) on the crew and the calling thread; returns when every call is done,
    // throwing the first exception one of them threw.
    void run(size_t n, const std::function<void(size_t)>& fn);

private:
    void work();
    void drain();

    int threads_;
    std::vector<std::thread> pool_;
    std::mutex lock_;
    std::condition_variable wake_, idle_;
    uint64_t generation_ = 0;
    size_t active_ = 0;  // workers in the current loop
    bool stop_ = false;
    const std::function<void(size_t)>* fn_ = nullptr;
    size_t n_ = 0;
    std::atomic<size_t> next_{0};
    std::exception_ptr failure_;  // the first exception of a loop, thrown again by run
};

} // namespace anc
