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

// Seconds since midnight, folded into one day.
int32_t SecondsOfDay(uint16_t hour, uint16_t minute, uint16_t second) noexcept;

}  // namespace xo

#endif
