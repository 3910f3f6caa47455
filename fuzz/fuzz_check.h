#pragma once
#include <cstdio>
#include <cstdlib>

// A property every input must keep. Aborts, so that the fuzzer records the
// input as a finding and a replay fails, in every build type.
#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)
