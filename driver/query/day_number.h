/*
 * Host day numbers (the Julian Day Number minus 1, -1 for no date) to calendar dates.
 * Dates from 15 October 1582 on are Gregorian, earlier ones Julian; there is no year 0, the
 * year before 1 is -1.
 */
#ifndef XO_DRIVER_QUERY_DAY_NUMBER_H
#define XO_DRIVER_QUERY_DAY_NUMBER_H

#include <cstdint>

namespace xo {

struct CalendarDate {
  int32_t year;    // 0 for no date
  uint16_t month;  // 1 to 12, 0 for no date
  uint16_t day;    // 1 to 31, 0 for no date
};

CalendarDate DayNumberToDate(int32_t dayNumber) noexcept;

}  // namespace xo

#endif
