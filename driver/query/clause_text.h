/*
 * The text of one clause of a statement, built in two passes: the counting pass only adds
 * up lengths, the writing pass appends into a buffer allocated once at the counted size.
 * The same writer code runs in both passes, so every text is measured by exactly the steps
 * that write it.
 */
#ifndef XO_DRIVER_QUERY_CLAUSE_TEXT_H
#define XO_DRIVER_QUERY_CLAUSE_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "interface/allocator.h"

namespace xo {

// Lengths are kept in 16-bit counters at the interface; a clause longer than this is refused.
constexpr uint32_t MaxClauseLength = 65535;

class ClauseText {
 public:
  ClauseText() noexcept = default;
  ClauseText(const ClauseText&) = delete;
  ClauseText& operator=(const ClauseText&) = delete;

  // Counting pass: length 0, nothing stored.
  void startCounting() noexcept {
    storage.reset();
    capacity = 0;
    length = 0;
    overflowed = false;
  }
  // Writing pass: room for `count` characters and the terminator. False when memory ran out.
  bool startWriting(uint32_t count) noexcept {
    storage.reset(static_cast<char*>(allocate(static_cast<std::size_t>(count) + 1)));
    length = 0;
    overflowed = false;
    if (!storage) {
      capacity = 0;
      return false;
    }
    capacity = count;
    storage.get()[0] = '\0';
    return true;
  }

  bool counting() const noexcept { return !storage; }

  void put(const char* text, std::size_t count) noexcept {
    if (!storage) {
      length += count > UINT32_MAX - length ? UINT32_MAX - length : count;
      return;
    }
    if (count > capacity - length) {
      count = capacity - length;
      overflowed = true;
    }
    std::memcpy(storage.get() + length, text, count);
    length += static_cast<uint32_t>(count);
    storage.get()[length] = '\0';
  }
  void put(const char* text) noexcept {
    if (text != nullptr)
      put(text, std::strlen(text));
  }
  void put(char c) noexcept { put(&c, 1); }

  // A name as Oracle quoted identifiers, split at its first period only: "OWNER"."REST".
  // Double quotes inside the name are copied as they are.
  void putQualifiedName(const char* name) noexcept {
    if (name == nullptr)
      name = "";
    const char* period = std::strchr(name, '.');
    put('"');
    if (period != nullptr) {
      put(name, static_cast<std::size_t>(period - name));
      put("\".\"", 3);
      put(period + 1);
    } else {
      put(name);
    }
    put('"');
  }

  void trimTrailingBlanks() noexcept {
    if (!storage)
      return;
    while (length > 0 && storage.get()[length - 1] == ' ')
      --length;
    storage.get()[length] = '\0';
  }

  uint32_t size() const noexcept { return length; }
  bool tooLong() const noexcept { return length > MaxClauseLength; }
  // The writing pass wrote more than the counting pass measured (never expected).
  bool hasOverflowed() const noexcept { return overflowed; }
  const char* text() const noexcept { return storage ? storage.get() : ""; }
  char* data() noexcept { return storage.get(); }
  // Hands the buffer over to the caller (null while counting).
  char* take() noexcept {
    capacity = 0;
    length = 0;
    return storage.release();
  }

 private:
  UniqueBlock<char> storage;
  uint32_t capacity = 0;
  uint32_t length = 0;
  bool overflowed = false;
};

}  // namespace xo

#endif
