/*
 * Owns a nestParameters together with the two malloc'ed interval arrays it points to. Copying
 * duplicates the arrays so that no two records free the same memory, and rot_cnt is kept in step
 * with them: it is 0 whenever they are null.
 */
#include "parameterRecord.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qxdental {

namespace {
double* duplicate(const double* a, int32_t n)
{
    if (!a || n <= 0) return nullptr;
    auto* d = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(n)));
    if (!d) throw std::bad_alloc();
    std::memcpy(d, a, sizeof(double) * static_cast<size_t>(n));
    return d;
}
} // namespace

// Zeroing makes both array pointers null, so resetIntervals can run on a new record.
parameterRecord::parameterRecord() { std::memset(&mP, 0, sizeof mP); }

// Delegating first matters: copyFrom frees the current arrays, so the pointers must already be
// null.
parameterRecord::parameterRecord(const parameterRecord& o) : parameterRecord() { copyFrom(o.mP); }

parameterRecord& parameterRecord::operator=(const parameterRecord& o)
{
    // Self-assignment would lose the intervals, because copyFrom resets rot_cnt before it copies
    // the source.
    if (this != &o) copyFrom(o.mP);
    return *this;
}

parameterRecord::~parameterRecord() { resetIntervals(); }

void parameterRecord::copyFrom(const nestParameters& o)
{
    // Both copies are made before anything is released, so a bad_alloc leaves this record
    // unchanged.
    double* l = duplicate(o.rot_wiL, o.rot_cnt);
    double* r = nullptr;
    try {
        r = duplicate(o.rot_wiR, o.rot_cnt);
    } catch (...) {
        std::free(l);
        throw;
    }
    resetIntervals();
    std::memcpy(&mP, &o, sizeof mP);
    // The memcpy brought in the other record's pointers; they are replaced at once by the copies
    // owned here.
    mP.rot_wiL = l;
    mP.rot_wiR = r;
    if (!l || !r) mP.rot_cnt = 0;
}

void parameterRecord::resetIntervals()
{
    std::free(mP.rot_wiL);
    std::free(mP.rot_wiR);
    mP.rot_wiL = mP.rot_wiR = nullptr;
    mP.rot_cnt = 0;
}

bool parameterRecord::setIntervals(const std::vector<double>& left, const std::vector<double>& right)
{
    resetIntervals();
    // Intervals are pairs, so surplus values in the longer list are dropped.
    const size_t n = std::min(left.size(), right.size());
    if (n == 0) return true;
    // Keeps the count well inside int32_t. As with a failed allocation, the record is then left
    // without intervals.
    if (n > 0x7FFFFFF) return false;
    auto* l = static_cast<double*>(std::malloc(sizeof(double) * n));
    auto* r = static_cast<double*>(std::malloc(sizeof(double) * n));
    if (!l || !r) {
        std::free(l);
        std::free(r);
        return false;
    }
    std::memcpy(l, left.data(), sizeof(double) * n);
    std::memcpy(r, right.data(), sizeof(double) * n);
    mP.rot_wiL = l;
    mP.rot_wiR = r;
    mP.rot_cnt = static_cast<int32_t>(n);
    return true;
}

void parameterRecord::setRotWin(const std::string& utf8)
{
    // One byte is kept back for the terminating zero.
    size_t n = std::min(utf8.size(), sizeof mP.rot_win - 1);
    // Do not end inside a multi-byte character.
    while (n > 0 && n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
    std::memcpy(mP.rot_win, utf8.data(), n);
    // Clears the whole rest of the field, so nothing of a longer earlier text remains.
    std::memset(mP.rot_win + n, 0, sizeof mP.rot_win - n);
}

} // namespace qxdental
