// Day numbers of calendar dates: the known days around the Gregorian reform and before the
// year 1, the dates that do not exist, the round trip with the literal writer's
// DayNumberToDate over every day the server can hold, and the integer formula against the
// double one over every date.
#include <gtest/gtest.h>

#include "query/day_number.h"
#include "reading/calendar.h"

namespace xo {
namespace {

struct DateCase {
  int16_t year;
  uint16_t month;
  uint16_t day;
  int32_t dayNumber;
};

TEST(CalendarTest, KnownDays) {
  const DateCase cases[] = {
      {2000, 1, 1, 2451544},   {1998, 1, 19, 2450832}, {1970, 1, 1, 2440587},
      {1582, 10, 15, 2299160}, {1582, 10, 4, 2299159}, {1582, 10, 10, 2299165},  // dropped day
      {1500, 2, 29, 2268991},  {2000, 2, 29, 2451603}, {1600, 2, 29, 2305506},
      {1, 1, 1, 1721423},      {-1, 12, 31, 1721422},  {-4713, 1, 1, 0},
      {9999, 12, 31, 5373483},
  };
  for (const DateCase& c : cases)
    EXPECT_EQ(DateToDayNumber(c.year, c.month, c.day), c.dayNumber)
        << c.year << "-" << c.month << "-" << c.day;
}

TEST(CalendarTest, DatesThatDoNotExistGiveMinusOne) {
  const DateCase cases[] = {
      {1900, 2, 29, -1},  // Gregorian century
      {1999, 2, 29, -1}, {2000, 2, 30, -1},   {2000, 4, 31, -1},
      {2000, 13, 1, -1}, {2000, 0, 1, -1},    {2000, 1, 0, -1},
      {2000, 1, 32, -1}, {-4714, 12, 31, -1}, {-32768, 1, 1, -1},
  };
  for (const DateCase& c : cases)
    EXPECT_EQ(DateToDayNumber(c.year, c.month, c.day), -1)
        << c.year << "-" << c.month << "-" << c.day;
}

// Every day from the year -4712 to 9999 converts back to itself; the other way round every
// date does, except the ten days the reform dropped, which the Julian rule places on the
// first Gregorian days.
TEST(CalendarTest, RoundTripWithDayNumberToDate) {
  const int32_t first = DateToDayNumber(-4712, 1, 1);
  const int32_t last = DateToDayNumber(9999, 12, 31);
  for (int32_t n = first; n <= last; ++n) {
    CalendarDate date = DayNumberToDate(n);
    ASSERT_EQ(DateToDayNumber(static_cast<int16_t>(date.year), date.month, date.day), n)
        << "day " << n << " is " << date.year << "-" << date.month << "-" << date.day;
  }
  int dropped = 0;
  for (int32_t year = -4712; year <= 9999; ++year) {
    if (year == 0)
      continue;
    for (uint16_t month = 1; month <= 12; ++month) {
      for (uint16_t day = 1; day <= 31; ++day) {
        int32_t n = DateToDayNumber(static_cast<int16_t>(year), month, day);
        if (n < 0)
          continue;
        CalendarDate back = DayNumberToDate(n);
        if (year == 1582 && month == 10 && day >= 5 && day <= 14) {
          EXPECT_EQ(back.day, day + 10);
          ++dropped;
          continue;
        }
        ASSERT_TRUE(back.year == year && back.month == month && back.day == day)
            << year << "-" << month << "-" << day << " gives " << n;
      }
    }
  }
  EXPECT_EQ(dropped, 10);
}

// The formula as it is usually written, in double precision, with the checks of a date
// that exists: what DateToDayNumber's integers must give.
int32_t doubleFormula(int16_t year, uint16_t month, uint16_t day) {
  static const uint16_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < -4713 || month == 0 || month > 12 || day == 0)
    return -1;
  bool leap = year < 1582 ? year % 4 == 0 : (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > (month == 2 && leap ? 29 : lengths[month - 1]))
    return -1;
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

// Every date a 16-bit year can name, days 0 to 32 of months 0 to 13.
TEST(CalendarTest, IntegersAgreeWithTheDoubleFormula) {
  for (int32_t year = -4720; year <= 32767; ++year) {
    for (uint16_t month = 0; month <= 13; ++month) {
      for (uint16_t day = 0; day <= 32; ++day) {
        int16_t y = static_cast<int16_t>(year);
        ASSERT_EQ(DateToDayNumber(y, month, day), doubleFormula(y, month, day))
            << year << "-" << month << "-" << day;
      }
    }
  }
}

TEST(CalendarTest, SecondsOfDay) {
  struct {
    uint16_t hour, minute, second;
    int32_t seconds;
  } cases[] = {
      {0, 0, 0, 0},
      {13, 45, 0, 49500},
      {23, 59, 59, 86399},
      {24, 0, 0, 0},
      {25, 0, 1, 3601},
      {0, 0, 65535, 65535},
      {65535, 65535, 65535, (65535u * 3600u + 65535u * 60u + 65535u) % 86400u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SecondsOfDay(c.hour, c.minute, c.second), c.seconds)
        << c.hour << ":" << c.minute << ":" << c.second;
}

}  // namespace
}  // namespace xo
