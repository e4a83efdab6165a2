// Dates as the session's text: the DATE values a query fetches, written in the session's
// date format without parsing the format per row.
#ifndef OCIW32_SRC_DATE_TEXT_H
#define OCIW32_SRC_DATE_TEXT_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../sql/storage.h"

namespace ociw32 {

// The stored values of the calendar's range, 1 January 4712 BC to 31 December 9999.
constexpr int64_t kFirstDateValue = sql::kMinDateJdn * sql::kSecondsPerDay;
constexpr int64_t kEndDateValue = (sql::kMaxDateJdn + 1) * sql::kSecondsPerDay;

// A date format made only of the numeric elements YYYY, YY, MM, DD, HH24, MI, SS and
// punctuation, prepared once so that dates fetched as text need no format parsing per row.
// Formats with other elements are left to the front end's formatter. Each value's calendar
// date comes from its day number by arithmetic alone (civilDate), the same for every value
// in any order; the session's usual form "YYYY/MM/DD HH24:MI:SS" is written at fixed places.
struct FastDateFormat {
  std::string source;
  bool usable = false;
  struct Op {
    char kind;  // 'Y' YYYY, 'y' YY, 'M' MM, 'D' DD, 'H' HH24, 'I' MI, 'S' SS, 'L' literal
    char literal;
  };
  std::vector<Op> ops;

  // The length of a date in the fixed form.
  static constexpr int32_t kFixedLength = 19;

  void prepare(const std::string& format);
  // Writes the text (no terminator) into out, which has room for 64 characters; answers the
  // length, or -1 when the value needs the full formatter.
  int32_t format(int64_t value, char* out) const;
  // The prepared format is "YYYY/MM/DD HH24:MI:SS" (any letter case).
  bool fixedForm() const { return fixedForm_; }
  // Fixed form only: writes the kFixedLength characters and a terminator into out; false when
  // the value needs the full formatter (outside the calendar's range, a year before 1).
  // Inline in date_text.h, for the fetch loop.
  inline bool writeFixed(int64_t value, char* out) const;

  // The calendar date of a Julian Day Number from 1 January of the year 1 to 31 December
  // 9999, as sql::civilFromJulianDay gives it (Julian before 15 October 1582, Gregorian from
  // it): a few multiplications, no loop and no table. False for a day before the year 1.
  static bool civilDate(int64_t jdn, int32_t& year, int32_t& month, int32_t& day);

 private:
  bool fixedForm_ = false;  // ops are exactly YYYY/MM/DD HH24:MI:SS
};

namespace date_text_detail {

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// 15 October 1582: from this day on the calendar is Gregorian.
constexpr int64_t kFirstGregorianDay = 2299161;
// 1 January of the year 1: earlier days are BC, which the full formatter writes.
constexpr int64_t kFirstDayOfYearOne = 1721424;

// FastDateFormat::civilDate, inline in the fetch loop.
[[gnu::always_inline]] inline bool civilOf(int64_t jdn, int32_t& year, int32_t& month,
                                           int32_t& day) {
  if (jdn < kFirstDayOfYearOne)
    return false;
  // Days are counted from 1 March of the year 0, so that a leap day ends its year; the
  // months from March then have lengths 153 days a five-month cycle gives. Every figure is
  // positive, so unsigned division is the floor.
  uint32_t y, dayOfYear;
  if (jdn >= kFirstGregorianDay) {
    const uint32_t z = static_cast<uint32_t>(jdn - 1721120);  // Gregorian 1 March 0
    const uint32_t era = z / 146097;
    const uint32_t dayOfEra = z - era * 146097;
    const uint32_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    y = yearOfEra + era * 400;
    dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  } else {
    const uint32_t z = static_cast<uint32_t>(jdn - 1721118);  // Julian 1 March 0
    y = (4 * z + 3) / 1461;
    dayOfYear = z - (1461 * y) / 4;
  }
  const uint32_t m = (5 * dayOfYear + 2) / 153;  // 0 is March
  day = static_cast<int32_t>(dayOfYear - (153 * m + 2) / 5 + 1);
  month = static_cast<int32_t>(m < 10 ? m + 3 : m - 9);
  year = static_cast<int32_t>(y + (m >= 10 ? 1 : 0));
  return true;
}

// The time of day's minutes and seconds as the fixed form's last eight bytes from its
// hour's second digit on: a place for that digit, ":MI:SS" and the terminator, by the
// seconds past the hour.
struct MinuteSecondTable {
  char text[3600][8];
  constexpr MinuteSecondTable() : text() {
    for (int r = 0; r < 3600; ++r) {
      const int minute = r / 60, second = r % 60;
      char* t = text[r];
      t[0] = '0';
      t[1] = ':';
      t[2] = static_cast<char>('0' + minute / 10);
      t[3] = static_cast<char>('0' + minute % 10);
      t[4] = ':';
      t[5] = static_cast<char>('0' + second / 10);
      t[6] = static_cast<char>('0' + second % 10);
      t[7] = 0;
    }
  }
};
inline constexpr MinuteSecondTable kMinuteSecond;

}  // namespace date_text_detail

inline bool FastDateFormat::writeFixed(int64_t value, char* out) const {
  using namespace date_text_detail;
  if (value < kFirstDateValue || value >= kEndDateValue)
    return false;
  // Valid values are positive: unsigned division is the floor, without sign corrections.
  const uint64_t unsignedValue = static_cast<uint64_t>(value);
  const uint64_t jdn = unsignedValue / sql::kSecondsPerDay;
  const uint32_t secs = static_cast<uint32_t>(unsignedValue - jdn * sql::kSecondsPerDay);
  int32_t year, month, day;
  if (!civilOf(static_cast<int64_t>(jdn), year, month, day))
    return false;  // BC years: the full formatter writes their sign
  const uint32_t hour = secs / 3600;
  const uint32_t rest = secs - hour * 3600;
  const uint32_t century = static_cast<uint32_t>(year) / 100;
  const uint32_t yy = static_cast<uint32_t>(year) - century * 100;
  // "YYYY/MM/DD H", then from the hour's second digit on the minutes, seconds and
  // terminator, then the hour's two digits.
  std::memcpy(out, kPairs + 2 * century, 2);
  std::memcpy(out + 2, kPairs + 2 * yy, 2);
  out[4] = '/';
  std::memcpy(out + 5, kPairs + 2 * month, 2);
  out[7] = '/';
  std::memcpy(out + 8, kPairs + 2 * day, 2);
  out[10] = ' ';
  std::memcpy(out + 12, kMinuteSecond.text[rest], 8);
  std::memcpy(out + 11, kPairs + 2 * hour, 2);
  return true;
}

}  // namespace ociw32

#endif
