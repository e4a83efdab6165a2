/*
 * The text side of value conversion, independent of the cursor: the date texts the server
 * sends in the session's format "YYYY/MM/DD HH24:MI:SS", and the copy of a text value into
 * a host field. Both are plain character work, the same under any locale.
 */
#ifndef XO_DRIVER_READING_VALUE_TEXT_H
#define XO_DRIVER_READING_VALUE_TEXT_H

#include <cstddef>
#include <cstdint>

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
bool parseDateText(const char* text, std::size_t length, bool withTime,
                   DateFields& fields) noexcept;

// Copies `length` characters of `text` into the host field `destination` of `width` bytes,
// terminated. With `trimBlanks` trailing blanks are removed; for a DATE column delivered as
// text (`oracleType` 12) ".00" is appended. Everything is cut at the field's width and
// always terminated; a width of 0 writes nothing.
void deliverText(char* destination, std::size_t width, const char* text, std::size_t length,
                 bool trimBlanks, int16_t oracleType) noexcept;

}  // namespace xo

#endif
