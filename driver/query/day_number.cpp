/*
 * Day number to date: the classic Julian Day algorithm in double precision, with the
 * Gregorian correction from Julian Day 2299161 (15 October 1582) on. Intermediate values are
 * 64-bit so that any 32-bit day number converts without overflow.
 */
#include "query/day_number.h"

namespace xo {

CalendarDate DayNumberToDate(int32_t dayNumber) noexcept {
  if (dayNumber == -1)
    return CalendarDate{0, 0, 0};
  const int64_t z = static_cast<int64_t>(dayNumber) + 1;
  int64_t a = z;
  if (z >= 2299161) {
    const int64_t alpha = static_cast<int64_t>((static_cast<double>(z) - 1867216.25) / 36524.25);
    a = z + 1 + alpha - alpha / 4;
  }
  const int64_t b = a > 1721423 ? a + 1524 : a + 1158;
  const int64_t c = static_cast<int64_t>((static_cast<double>(b) - 122.1) / 365.25);
  const int64_t d = static_cast<int64_t>(static_cast<double>(c) * 365.25);
  const int64_t e = static_cast<int64_t>(static_cast<double>(b - d) / 30.6001);
  const int64_t day = b - d - static_cast<int64_t>(static_cast<double>(e) * 30.6001);
  const int64_t month = e < 14 ? e - 1 : e - 13;  // e < 13.5 for an integral e
  const int64_t year = month > 2 ? c - 4716 : c - 4715;
  return CalendarDate{static_cast<int32_t>(year), static_cast<uint16_t>(month),
                      static_cast<uint16_t>(day)};
}

}  // namespace xo
