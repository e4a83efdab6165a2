/*
 * The classic Julian Day formula with the Gregorian correction from the reform on. Its
 * constant is one less than the usual one, which makes the result the host's day number
 * directly.
 *
 * The formula is usually written in double precision, (m + 1) * 30.6001 + y * 365.25 with
 * each product cut toward zero; here it is in integers, which give the same value for every
 * date the 16-bit year can name: y * 365.25 is exact in a double and cut toward zero, as
 * 1461 * y / 4 is; the products (m + 1) * 30.6001 for m from 3 to 14 lie at least 0.0004
 * from an integer, far beyond the double's error, and are the table below; y / 100.0 is
 * never within a double's error of an integer unless it is one, so its cut is y / 100.
 * tests/driver/reading/calendar_test.cpp holds the two forms to the same day over every
 * date from the year -4713 to 32767.
 */
#include "reading/calendar.h"

namespace xo {
namespace {

bool isLeapYear(int32_t year) noexcept {
  if (year < 1582)
    return year % 4 == 0;
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint16_t monthLength(int32_t year, uint16_t month) noexcept {
  static const uint16_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && isLeapYear(year))
    return 29;
  return lengths[month - 1];
}

// (m + 1) * 30.6001 cut toward zero, for the formula's months m from 3 (March) to 14
// (February of the next year).
constexpr int32_t MonthStart[15] = {0,   0,   0,   122, 153, 183, 214, 244,
                                    275, 306, 336, 367, 397, 428, 459};

}  // namespace

int32_t DateToDayNumber(int16_t year, uint16_t month, uint16_t day) noexcept {
  if (year < -4713)
    return -1;
  if (month == 0 || month > 12)
    return -1;
  if (day == 0 || day > monthLength(year, month))
    return -1;
  // No year 0: -1 is the year before 1, which the formula counts as 0.
  int32_t y = year < 0 ? year + 1 : year;
  int32_t m = month;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  int32_t gregorian = 0;
  if (y * 10000 + m * 100 + day >= 15821015) {
    int32_t a = y / 100;
    gregorian = 2 - a + a / 4;
  }
  return MonthStart[m] + 1461 * y / 4 + day + gregorian + 1720994;
}

bool MonthSpanOf(int16_t year, uint16_t month, MonthSpan& span) noexcept {
  if (year < -4713 || month == 0 || month > 12 || (year == 1582 && month == 10))
    return false;
  span.dayBefore = DateToDayNumber(year, month, 1) - 1;
  span.days = monthLength(year, month);
  return true;
}

}  // namespace xo
