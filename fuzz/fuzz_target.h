// The interface every fuzz target implements, as libFuzzer calls it. The same sources are
// linked with libFuzzer's driver (clang, `make fuzz`) and with replay_main.cpp (any
// compiler), which runs every file of a corpus folder through the target once, so that CTest
// replays the committed corpus in every build.
//
// A target reports a broken property with XO_FUZZ_CHECK, which prints the failed condition
// and aborts: libFuzzer saves the input as a crash, the replay runner fails its test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#define XO_FUZZ_CHECK(condition, ...)                                                      \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n  ", __FILE__, __LINE__, #condition); \
      std::fprintf(stderr, __VA_ARGS__);                                                   \
      std::fprintf(stderr, "\n");                                                          \
      std::abort();                                                                        \
    }                                                                                      \
  } while (false)
