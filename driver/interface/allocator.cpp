/*
 * The driver's allocator over the C heap, with the counters of the fault-injection hook.
 * The driver runs on the host's thread only, so the counters are plain integers.
 */
#include "interface/allocator.h"

#include <cstdlib>
#include <cstring>

namespace xo {
namespace {

// Keeps one set of counters behind every allocation. allocate asks shouldFail before it touches
// the heap, and allocateZeroed and duplicateText go through allocate, so each counts as one call.
// The alloc_test functions arm and read this same state.
struct HookState {
  std::uint64_t calls = 0;
  std::uint64_t failAt = 0;  // 0: never
  alloc_test::FailMode mode = alloc_test::FailMode::Transient;
  bool injected = false;
  std::int64_t live = 0;
};

HookState hook;

bool shouldFail() noexcept {
  ++hook.calls;
  if (hook.failAt == 0)
    return false;
  // With failAt 3, Transient fails call 3 alone, while Persistent fails calls 3, 4, 5 and onwards.
  bool fail = hook.mode == alloc_test::FailMode::Persistent ? hook.calls >= hook.failAt
                                                            : hook.calls == hook.failAt;
  if (fail)
    hook.injected = true;
  return fail;
}

}  // namespace

void* allocate(std::size_t size) noexcept {
  if (shouldFail())
    return nullptr;
  // malloc(0) may return null, which would look like a failure.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr)
    ++hook.live;
  return block;
}

void* allocateZeroed(std::size_t size) noexcept {
  void* block = allocate(size);
  if (block != nullptr)
    std::memset(block, 0, size);
  return block;
}

void release(void* block) noexcept {
  if (block == nullptr)
    return;
  // Null has already returned, so live drops only for real blocks.
  --hook.live;
  std::free(block);
}

char* duplicateText(const char* text) noexcept {
  // Null input returns without counting a call.
  if (text == nullptr)
    return nullptr;
  std::size_t length = std::strlen(text);
  char* copy = static_cast<char*>(allocate(length + 1));
  if (copy != nullptr)
    std::memcpy(copy, text, length + 1);
  return copy;
}

namespace alloc_test {

void failAt(std::uint64_t n, FailMode mode) noexcept {
  // live is not reset: blocks allocated earlier are still to be released and would push it below
  // zero.
  hook.calls = 0;
  hook.failAt = n;
  hook.mode = mode;
  hook.injected = false;
}

void reset() noexcept {
  failAt(0, FailMode::Transient);
}

std::uint64_t callCount() noexcept {
  return hook.calls;
}

bool failureInjected() noexcept {
  return hook.injected;
}

std::int64_t liveBlocks() noexcept {
  return hook.live;
}

}  // namespace alloc_test
}  // namespace xo
