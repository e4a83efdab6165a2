/*
 * Calendar dates to the host's day numbers: the Julian Day Number minus 1, so that
 * 1 January 2000 is 2451544. Dates from 15 October 1582 on are Gregorian, earlier ones
 * Julian; there is no year 0 (the year before 1 is -1). The inverse is DayNumberToDate
 * (query/day_number.h), which the literal writer uses.
 */
#ifndef XO_DRIVER_READING_CALENDAR_H
#define XO_DRIVER_READING_CALENDAR_H

#include <cstdint>

namespace xo {

// The day number of a date, or -1 for a date that does not exist (month 13, 30 February)
// or lies before the year -4713: the classic Julian Day formula with the Gregorian
// correction from the reform on, its constant one less than the usual one, which makes the
// result the host's day number directly. No loop and no table of years: every date read is
// a few multiplications, inline.
//
// The formula is usually written in double precision, (m + 1) * 30.6001 + y * 365.25 with
// each product cut toward zero; here it is in integers, which give the same value for every
// date the 16-bit year can name: y * 365.25 is exact in a double and cut toward zero, as
// 1461 * y / 4 is; the products (m + 1) * 30.6001 for m from 3 to 14 lie at least 0.0004
// from an integer, far beyond the double's error, and are 306 * (m + 1) / 10; y / 100.0 is
// never within a double's error of an integer unless it is one, so its cut is y / 100.
// tests/driver/reading/calendar_test.cpp holds the two forms to the same day over every
// date from the year -4713 to 32767.
inline int32_t DateToDayNumber(int16_t year, uint16_t month, uint16_t day) noexcept {
  if (year < -4713 || month == 0 || month > 12 || day == 0)
    return -1;
  static constexpr uint8_t Lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > Lengths[month - 1]) {
    // Julian leap years before 1582, Gregorian from it.
    const bool leap =
        year < 1582 ? year % 4 == 0 : (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month != 2 || day != 29 || !leap)
      return -1;
  }
  // No year 0: -1 is the year before 1, which the formula counts as 0.
  int32_t y = year < 0 ? year + 1 : year;
  int32_t m = month;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  int32_t gregorian = 0;
  if (y * 10000 + m * 100 + day >= 15821015) {
    const int32_t a = y / 100;
    gregorian = 2 - a + a / 4;
  }
  // (m + 1) * 30.6001 cut toward zero, for the formula's months m from 3 (March) to 14
  // (February of the next year): 122, 153, 183 ... 459.
  const int32_t monthStart = 306 * (m + 1) / 10;
  return monthStart + 1461 * y / 4 + day + gregorian + 1720994;
}

// Seconds since midnight, folded into one day.
inline int32_t SecondsOfDay(uint16_t hour, uint16_t minute, uint16_t second) noexcept {
  uint32_t seconds = static_cast<uint32_t>(minute) * 60u + static_cast<uint32_t>(hour) * 3600u +
                     static_cast<uint32_t>(second);
  return static_cast<int32_t>(seconds % 86400u);
}

}  // namespace xo

#endif
