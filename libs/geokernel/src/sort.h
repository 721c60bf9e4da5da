// Shared quicksort of the kernel: median-of-three pivot, recursion on the
// smaller part, loop on the larger one, insertion sort below 9 items.
#pragma once

#include <cstdint>
#include <utility>

namespace gk_detail {

template <class T, class Less>
void insertionSort(T* a, int64_t lo, int64_t hi, Less less)
{
    for (int64_t i = lo + 1; i <= hi; ++i) {
        T v = a[i];
        int64_t j = i - 1;
        while (j >= lo && less(v, a[j])) {
            a[j + 1] = a[j];
            --j;
        }
        a[j + 1] = v;
    }
}

template <class T, class Less>
void quickSort(T* a, int64_t lo, int64_t hi, Less less)
{
    while (hi - lo + 1 >= 9) {
        const int64_t mid = lo + (hi - lo + 1) / 2;
        // Order lo, mid, hi so the median sits at mid, then park it at hi.
        if (less(a[mid], a[lo]))
            std::swap(a[mid], a[lo]);
        if (less(a[hi], a[lo]))
            std::swap(a[hi], a[lo]);
        if (less(a[hi], a[mid]))
            std::swap(a[hi], a[mid]);
        std::swap(a[mid], a[hi]);
        const T pivot = a[hi];
        int64_t i = lo, j = hi - 1;
        for (;;) {
            while (i < hi && less(a[i], pivot))
                ++i;
            while (j > lo && less(pivot, a[j]))
                --j;
            if (i >= j)
                break;
            std::swap(a[i], a[j]);
            ++i;
            --j;
        }
        std::swap(a[i], a[hi]);
        // The smaller part recurses and the larger one loops, so the depth
        // stays below log2 of the count; always recursing on the upper part,
        // keys that keep the pivot near the bottom nested one call per two
        // keys, and 200,000 of them overflowed the stack. The parts are
        // disjoint, so the order they are sorted in changes nothing.
        if (hi - i < i - lo) {
            quickSort(a, i + 1, hi, less);
            hi = i - 1;
        } else {
            quickSort(a, lo, i - 1, less);
            lo = i + 1;
        }
    }
    insertionSort(a, lo, hi, less);
}

}  // namespace gk_detail
