/*
 * The driver's one allocator. Every block the driver hands to the host and every object it
 * keeps for itself comes from here, so a test can make the Nth allocation fail (once, or from
 * then on) and count the blocks still alive after an export returns.
 *
 * Raw blocks: allocate / release, null on failure. Objects: makeUnique<T>(...) returns a
 * UniquePtr<T> that is null when the memory could not be had. Containers: XoAllocator<T>,
 * which throws std::bad_alloc on failure; the export guard (export_guard.h) turns that into
 * the export's memory code.
 */
#ifndef XO_DRIVER_INTERFACE_ALLOCATOR_H
#define XO_DRIVER_INTERFACE_ALLOCATOR_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace xo {

// A block of at least `size` bytes (aligned for any type), or null. A size of 0 still gives a
// distinct block, so that a null result always means failure.
void* allocate(std::size_t size) noexcept;

// Same as allocate, with the bytes set to 0.
void* allocateZeroed(std::size_t size) noexcept;

// Releases a block from allocate; null is allowed.
void release(void* block) noexcept;

// Room for `count` objects of T (uninitialised), or null, also when the size overflows.
template <class T>
T* allocateArray(std::size_t count) noexcept {
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
    return nullptr;
  return static_cast<T*>(allocate(count * sizeof(T)));
}

// A NUL-terminated copy of `text` (null gives null), or null on failure.
char* duplicateText(const char* text) noexcept;

struct Deleter {
  template <class T>
  void operator()(T* object) const noexcept {
    if (object == nullptr)
      return;
    object->~T();
    release(object);
  }
};

template <class T>
using UniquePtr = std::unique_ptr<T, Deleter>;

// A new T, or null when memory runs out (also when T's constructor runs out of memory).
template <class T, class... Args>
UniquePtr<T> makeUnique(Args&&... args) noexcept {
  void* block = allocate(sizeof(T));
  if (block == nullptr)
    return UniquePtr<T>();
  try {
    return UniquePtr<T>(new (block) T(std::forward<Args>(args)...));
  } catch (const std::bad_alloc&) {
    release(block);
    return UniquePtr<T>();
  }
}

// Owner of a raw block (a host text, say) until it is handed over with release().
struct BlockDeleter {
  void operator()(void* block) const noexcept { xo::release(block); }
};
template <class T>
using UniqueBlock = std::unique_ptr<T, BlockDeleter>;

// Standard allocator over the driver's allocator, for containers inside the driver.
template <class T>
struct XoAllocator {
  using value_type = T;
  XoAllocator() noexcept = default;
  template <class U>
  XoAllocator(const XoAllocator<U>&) noexcept {}
  T* allocate(std::size_t count) {
    T* block = allocateArray<T>(count);
    if (block == nullptr)
      throw std::bad_alloc();
    return block;
  }
  void deallocate(T* block, std::size_t) noexcept { release(block); }
  template <class U>
  bool operator==(const XoAllocator<U>&) const noexcept {
    return true;
  }
};

// The fault-injection hook. Tests only; the module never calls these.
namespace alloc_test {

enum class FailMode { Transient, Persistent };

// Counting starts again at 0: the Nth call from now on (1-based) fails; Transient fails that
// one call only, Persistent that call and every later one.
void failAt(std::uint64_t n, FailMode mode) noexcept;
// No more failures; the call count starts again at 0.
void reset() noexcept;
// Calls of allocate since the last failAt or reset.
std::uint64_t callCount() noexcept;
// Whether a failure was injected since the last failAt or reset.
bool failureInjected() noexcept;
// Blocks allocated and not yet released, over the whole process.
std::int64_t liveBlocks() noexcept;

}  // namespace alloc_test

}  // namespace xo

#endif
