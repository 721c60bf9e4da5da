// Loops over whole blocks of a mesh file, built twice on x86-64: the loader picks the AVX2
// build where the processor has it; other targets build them once. Not under the thread
// sanitizer or the fuzzers' coverage hooks: the picking runs while libraries are relocated,
// before that runtime is up, and its instrumented resolver crashes the process. Callers take
// such a function for one that never throws, so an exception out of one ends the process:
// nothing in them may throw.
#pragma once

#if defined(__has_feature)
#if __has_feature(coverage_sanitizer)
#define QXGEO_COVERAGE_HOOKS 1
#endif
#endif

#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !defined(QXGEO_COVERAGE_HOOKS)
#define QXGEO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QXGEO_VECTOR_CLONES
#endif
