// Dates fetched as text: the cursor's prepared formatter, with its calendar date by
// arithmetic and its fixed-place writing of the session's usual form, writes exactly what the
// front end's general formatter writes: for every day the server stores (4712 BC to 9999) in
// the session's form, for runs of days, jumps back and forth and times within one day in
// other forms, across both calendars and the ends of the date range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../ociw32/sql/storage.h"
#include "../../ociw32/src/date_text.h"

namespace {

using ociw32::FastDateFormat;
namespace sql = ociw32::sql;

int64_t at(int32_t year, int32_t month, int32_t day, int32_t secs = 0) {
  return sql::julianDayNumber(year, month, day) * sql::kSecondsPerDay + secs;
}

// Each day of [first, first + days), at a time that moves with the day.
void addRun(std::vector<int64_t>& values, int64_t firstJdn, int32_t days) {
  for (int32_t i = 0; i < days; ++i) {
    values.push_back((firstJdn + i) * sql::kSecondsPerDay + (i * 3607) % sql::kSecondsPerDay);
  }
}

std::vector<int64_t> sequence() {
  std::vector<int64_t> v;
  addRun(v, sql::julianDayNumber(1582, 9, 25), 30);   // across the change of calendar
  addRun(v, sql::julianDayNumber(1899, 12, 25), 80);  // 1900: no 29 February
  addRun(v, sql::julianDayNumber(1999, 12, 20), 80);  // 2000: 29 February
  addRun(v, sql::julianDayNumber(2100, 2, 20), 15);   // 2100: none again
  addRun(v, sql::julianDayNumber(2024, 1, 1), 800);   // months of every length, a leap year
  addRun(v, sql::julianDayNumber(9999, 12, 25), 7);   // up to the last day
  addRun(v, sql::julianDayNumber(1, 1, 1) - 3, 6);    // from BC into year 1
  addRun(v, sql::julianDayNumber(1200, 2, 25), 10);   // Julian calendar, 29 February 1200
  // One day at several times, then jumps between days that were formatted before.
  for (int32_t s : {0, 1, 59, 3600, 43199, 86399})
    v.push_back(at(2026, 12, 22, s));
  for (int32_t k = 0; k < 4; ++k) {
    v.push_back(at(2026, 12, 22, 100 + k));
    v.push_back(at(2026, 12, 21, 200 + k));
    v.push_back(at(2026, 12, 23, 300 + k));
    v.push_back(at(1582, 10, 4, k));
    v.push_back(at(1582, 10, 15, k));
  }
  v.push_back(sql::kMinDateJdn * sql::kSecondsPerDay);
  v.push_back((sql::kMaxDateJdn + 1) * sql::kSecondsPerDay - 1);
  return v;
}

TEST(DateTextTest, PreparedFormatWritesWhatTheGeneralFormatterWrites) {
  const char* formats[] = {"YYYY/MM/DD HH24:MI:SS",  "yyyy/mm/dd hh24:mi:ss", "DD-MM-YYYY",
                           "YY.MM.DD HH24:MI",       "HH24:MI:SS YYYY/MM/DD", "YYYY/MM/DD",
                           "MM/DD/YYYY HH24:MI:SS;", "SS:MI:HH24 DD/MM/YY"};
  const std::vector<int64_t> values = sequence();
  for (const char* format : formats) {
    FastDateFormat fast;
    fast.prepare(format);
    ASSERT_TRUE(fast.usable) << format;
    for (int64_t value : values) {
      char general[128];
      int32_t n = sql::formatDate(value, format, general, sizeof general);
      ASSERT_GE(n, 0) << format;
      char text[64];
      int32_t m = fast.format(value, text);
      sql::CivilDate d = sql::civilFromDateValue(value);
      if (d.year < 1) {
        // BC years are left to the general formatter (it writes their sign).
        EXPECT_EQ(m, -1) << format << " " << value;
        continue;
      }
      ASSERT_GE(m, 0) << format << " " << value;
      EXPECT_EQ(std::string(text, static_cast<size_t>(m)),
                std::string(general, static_cast<size_t>(n)))
          << format << " value " << value;
    }
  }
}

TEST(DateTextTest, FormatChangeTakesEffect) {
  FastDateFormat fast;
  fast.prepare("YYYY/MM/DD HH24:MI:SS");
  char text[64];
  int32_t n = fast.format(at(2026, 12, 22, 3661), text);
  EXPECT_EQ(std::string(text, static_cast<size_t>(n)), "2026/12/22 01:01:01");
  fast.prepare("DD.MM.YY");
  n = fast.format(at(2026, 12, 22, 3661), text);
  EXPECT_EQ(std::string(text, static_cast<size_t>(n)), "22.12.26");
  fast.prepare("DD MON YYYY");  // a name element: the general formatter's
  EXPECT_FALSE(fast.usable);
  EXPECT_EQ(fast.format(at(2026, 12, 22), text), -1);
}

// The calendar date of every day the server stores against the general conversion.
TEST(DateTextTest, CivilDateOfEveryDayAgreesWithTheGeneralConversion) {
  const int64_t yearOne = sql::julianDayNumber(1, 1, 1);
  for (int64_t jdn = sql::kMinDateJdn; jdn <= sql::kMaxDateJdn; ++jdn) {
    int32_t year = 0, month = 0, day = 0;
    const bool known = FastDateFormat::civilDate(jdn, year, month, day);
    if (jdn < yearOne) {
      ASSERT_FALSE(known) << jdn;  // BC: the general formatter's
      continue;
    }
    ASSERT_TRUE(known) << jdn;
    const sql::CivilDate d = sql::civilFromJulianDay(jdn);
    ASSERT_TRUE(year == d.year && month == d.month && day == d.day)
        << jdn << ": " << year << "-" << month << "-" << day << ", expected " << d.year << "-"
        << d.month << "-" << d.day;
  }
}

// Every day the server stores, in the session's form, at a time that moves with the day; and
// every eleventh day in a form written element by element.
TEST(DateTextTest, EveryDayIsWrittenAsTheGeneralFormatterWritesIt) {
  FastDateFormat fixed, other;
  fixed.prepare("YYYY/MM/DD HH24:MI:SS");
  other.prepare("DD.MM.YYYY HH24:MI");
  ASSERT_TRUE(fixed.fixedForm());
  ASSERT_TRUE(other.usable && !other.fixedForm());
  const int64_t yearOne = sql::julianDayNumber(1, 1, 1);
  for (int64_t jdn = sql::kMinDateJdn; jdn <= sql::kMaxDateJdn; ++jdn) {
    const int64_t value = jdn * sql::kSecondsPerDay + (jdn * 7919) % sql::kSecondsPerDay;
    for (FastDateFormat* fast : {&fixed, &other}) {
      if (fast == &other && jdn % 11 != 0)
        continue;
      char text[64];
      const int32_t m = fast->format(value, text);
      if (jdn < yearOne) {
        ASSERT_EQ(m, -1) << value;
        continue;
      }
      char general[64];
      const int32_t n = sql::formatDate(value, fast->source, general, sizeof general);
      ASSERT_TRUE(m == n && std::memcmp(text, general, static_cast<size_t>(n)) == 0)
          << fast->source << " " << value << ": " << std::string(text, m > 0 ? m : 0)
          << ", expected " << std::string(general, n > 0 ? n : 0);
    }
  }
}

}  // namespace
