/*
 * The text side of value conversion, independent of the cursor: the date texts the server
 * sends in the session's format "YYYY/MM/DD HH24:MI:SS", and the copy of a text value into
 * a host field. Both are plain character work, the same under any locale.
 */
#ifndef XO_DRIVER_READING_VALUE_TEXT_H
#define XO_DRIVER_READING_VALUE_TEXT_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace xo {

// The numbers of a date text, each cut to 16 bits as the calendar takes them.
struct DateFields {
  int16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
};

// Reads year/month/day (and with `withTime` also hour:minute:second) the way the scan
// formats "%d/%u/%u " and "%d/%u/%u %u:%u:%u" do. False when the text does not match them.
// A text in the session's own form is read at fixed places (parseSessionForm), any other
// is scanned (scanDateText); the two agree on every text.
bool parseDateText(const char* text, std::size_t length, bool withTime,
                   DateFields& fields) noexcept;

// The scan alone, character by character.
bool scanDateText(const char* text, std::size_t length, bool withTime, DateFields& fields) noexcept;

// The session's own form, "YYYY/MM/DD HH24:MI:SS" ("YYYY/MM/DD" and anything but a digit
// after it without `withTime`), read at fixed places: what the scan makes of such a text.
// False when the text is not of that form.
bool parseSessionForm(const char* text, std::size_t length, bool withTime,
                      DateFields& fields) noexcept;

// Eight bytes at `at` checked at once: "DDDD/DD/", the head of the session's date form, and
// "DD:DD:DD", its time (D a decimal digit).
inline uint64_t loadEight(const char* at) noexcept {
  uint64_t bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  if constexpr (std::endian::native == std::endian::big)
    bytes = __builtin_bswap64(bytes);
  return bytes;  // the first byte in the low eight bits
}
// Every byte under `digits` (0xF0 per byte) is '0' to '9'; every byte under `exact` (0xFF)
// equals `separators`.
inline bool matchesEight(uint64_t bytes, uint64_t digits, uint64_t exact,
                         uint64_t separators) noexcept {
  constexpr uint64_t Zeros = 0x3030303030303030u, Sixes = 0x0606060606060606u;
  uint64_t mask = digits | exact;
  if ((bytes & mask) != ((Zeros & digits) | separators))
    return false;
  // Each digit byte is 0x30 to 0x3F now; adding 6 leaves 0x3? only for 0x30 to 0x39, and
  // carries into no other byte.
  return ((bytes + (Sixes & (digits >> 4 | digits))) & digits) == (Zeros & digits);
}
inline bool isDateHead(const char* at) noexcept {
  return matchesEight(loadEight(at), 0x00F0F000F0F0F0F0u, 0xFF0000FF00000000u, 0x2F00002F00000000u);
}
inline bool isTimeForm(const char* at) noexcept {
  return matchesEight(loadEight(at), 0xF0F000F0F000F0F0u, 0x0000FF0000FF0000u, 0x00003A00003A0000u);
}
inline bool isDigitChar(char c) noexcept {
  return static_cast<unsigned>(static_cast<unsigned char>(c) - '0') <= 9u;
}
inline unsigned twoDigitsAt(const char* at) noexcept {
  return static_cast<unsigned>(at[0] - '0') * 10u + static_cast<unsigned>(at[1] - '0');
}

// `size` bytes from `from` to `to` (apart): up to 32 bytes in two or three overlapping moves
// of a fixed size instead of a call, for the short texts of every row.
inline void copyBytes(char* to, const char* from, std::size_t size) noexcept {
  if (size >= 4 && size < 8) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + size - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + size - 4, &tail, 4);
  } else if (size != 0 && size < 4) {
    const char first = from[0], middle = from[size / 2], last = from[size - 1];
    to[0] = first;
    to[size / 2] = middle;
    to[size - 1] = last;
  } else if (size >= 8 && size <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + size - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + size - 8, &tail, 8);
  } else if (size > 16 && size <= 32) {
    uint64_t head[2], tail[2];
    std::memcpy(head, from, 16);
    std::memcpy(tail, from + size - 16, 16);
    std::memcpy(to, head, 16);
    std::memcpy(to + size - 16, tail, 16);
  } else if (size != 0) {
    std::memcpy(to, from, size);
  }
}

// Appends ".00" to the text of `length` characters in `destination`, within `width`.
void appendDateFraction(char* destination, std::size_t width, std::size_t length) noexcept;

// Copies `length` characters of `text` into the host field `destination` of `width` bytes,
// terminated. With `trimBlanks` trailing blanks are removed; for a DATE column delivered as
// text (`oracleType` 12) ".00" is appended. Everything is cut at the field's width and
// always terminated; a width of 0 writes nothing.
inline void deliverText(char* destination, std::size_t width, const char* text, std::size_t length,
                        bool trimBlanks, int16_t oracleType) noexcept {
  if (destination == nullptr || width == 0)
    return;
  std::size_t n = text != nullptr ? length : 0;
  if (n > width - 1)
    n = width - 1;
  copyBytes(destination, text, n);
  destination[n] = '\0';
  if (trimBlanks) {
    while (n > 0 && destination[n - 1] == ' ')
      destination[--n] = '\0';
  }
  if (oracleType == 12)  // a DATE column's text
    appendDateFraction(destination, width, n);
}

}  // namespace xo

#endif
