/*
 * Appending into a fixed buffer that is never written past. `overflowed` tells the caller
 * that something did not fit, so it can refuse the text instead of using a cut one.
 */
#ifndef XO_DRIVER_QUERY_BOUNDED_TEXT_H
#define XO_DRIVER_QUERY_BOUNDED_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace xo {

class BoundedText {
 public:
  // `capacity` counts the terminator; the text is kept NUL-terminated at every step.
  BoundedText(char* buffer, std::size_t capacity) noexcept : data(buffer), capacity(capacity) {
    if (capacity > 0)
      data[0] = '\0';
  }

  void append(const char* text, std::size_t count) noexcept {
    if (capacity == 0) {
      overflowed = overflowed || count > 0;
      return;
    }
    if (count > room()) {
      count = room();
      overflowed = true;
    }
    std::memcpy(data + length, text, count);
    length += count;
    data[length] = '\0';
  }
  void append(const char* text) noexcept { append(text, std::strlen(text)); }
  void append(char c) noexcept { append(&c, 1); }

  // printf's %0*d: at least `width` characters, the sign counting as one.
  void appendPadded(int64_t value, int width) noexcept {
    char digits[24];
    int count = 0;
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
      append('-');
      --width;
    }
    for (int i = count; i < width; ++i)
      append('0');
    while (count > 0)
      append(digits[--count]);
  }

  const char* text() const noexcept { return data; }
  std::size_t size() const noexcept { return length; }
  bool hasOverflowed() const noexcept { return overflowed; }

 private:
  std::size_t room() const noexcept { return capacity - 1 - length; }

  char* data;
  std::size_t capacity;
  std::size_t length = 0;
  bool overflowed = false;
};

}  // namespace xo

#endif
