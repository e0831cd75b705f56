// What the fuzz targets share: a check that ends the process at once when a
// property does not hold, saying which one, so the fuzzer keeps the input and
// a replay test fails on it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                              \
  do {                                                                           \
    if (!(condition)) {                                                          \
      std::fprintf(stderr, "property failed: %s (%s, %s:%d)\n", what, #condition, \
                   __FILE__, __LINE__);                                          \
      std::abort();                                                              \
    }                                                                            \
  } while (false)
