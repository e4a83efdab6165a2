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
// or lies before the year -4713.
int32_t DateToDayNumber(int16_t year, uint16_t month, uint16_t day) noexcept;

// A month whose days have consecutive day numbers: day d (1 to `days`) is `dayBefore` + d,
// and every other day of it does not exist (-1).
struct MonthSpan {
  int32_t dayBefore = 0;
  uint32_t days = 0;
};

// The span of `month` in `year`, as DateToDayNumber counts its days. False for a month that
// does not exist or lies before the year -4713, and for October 1582, whose Julian and
// Gregorian days overlap.
bool MonthSpanOf(int16_t year, uint16_t month, MonthSpan& span) noexcept;

// Seconds since midnight, folded into one day.
inline int32_t SecondsOfDay(uint16_t hour, uint16_t minute, uint16_t second) noexcept {
  uint32_t seconds = static_cast<uint32_t>(minute) * 60u + static_cast<uint32_t>(hour) * 3600u +
                     static_cast<uint32_t>(second);
  return static_cast<int32_t>(seconds % 86400u);
}

}  // namespace xo

#endif
