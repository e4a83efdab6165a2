/*
 * The classic Julian Day formula in double precision with the Gregorian correction from the
 * reform on. Its constant is one less than the usual one, which makes the result the host's
 * day number directly.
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

}  // namespace

int32_t DateToDayNumber(int16_t year, uint16_t month, uint16_t day) noexcept {
  if (year < -4713)
    return -1;
  if (month == 0 || month > 12)
    return -1;
  if (day == 0 || day > monthLength(year, month))
    return -1;
  // No year 0: -1 is the year before 1, which the formula counts as 0.
  int16_t y = static_cast<int16_t>(year < 0 ? year + 1 : year);
  int16_t m = static_cast<int16_t>(month);
  if (m <= 2) {
    y = static_cast<int16_t>(y - 1);
    m = static_cast<int16_t>(m + 12);
  }
  int32_t gregorian = 0;
  if (static_cast<int32_t>(y) * 10000 + m * 100 + day >= 15821015) {
    int16_t a = static_cast<int16_t>(static_cast<double>(y) / 100.0);
    gregorian = 2 - a + a / 4;
  }
  return static_cast<int32_t>((m + 1) * 30.6001) + static_cast<int32_t>(y * 365.25) + day +
         gregorian + 1720994;
}

int32_t SecondsOfDay(uint16_t hour, uint16_t minute, uint16_t second) noexcept {
  uint32_t seconds = static_cast<uint32_t>(minute) * 60u + static_cast<uint32_t>(hour) * 3600u +
                     static_cast<uint32_t>(second);
  return static_cast<int32_t>(seconds % 86400u);
}

}  // namespace xo
