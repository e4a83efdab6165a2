// Host value representations: calendar, display text, natural values to buffer bytes.
#include "host_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace xo::runner {
namespace {

// This is a Julian Day Number; the host's day number for the same date is one less, 2299160.
constexpr int64_t ReformJdn = 2299161;  // 15 October 1582, the first Gregorian day

// The calendar matters for century years: 1500 is a leap year by the Julian rule and not by the
// Gregorian one, while 2000 is one in both.
bool isLeap(int32_t year, bool gregorian) {
  if (!gregorian)
    return year % 4 == 0;
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Counts years from March, so that the leap day falls at the end: January and February (a = 1)
// become months 10 and 11 of the year before. (153 * mm + 2) / 5 is the number of days before
// month mm. For 1 January 2000, yy is 6799, mm is 10, the months give 306 days and the result is
// 2451545.
int64_t gregorianJdn(int64_t y, int64_t m, int64_t d) {
  int64_t a = (14 - m) / 12;
  int64_t yy = y + 4800 - a;
  int64_t mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// The same count without the century terms, and with its own offset. 1 January of year 1 gives
// 1721424, which is where the lower limit in dateFromDayNumber comes from.
int64_t julianJdn(int64_t y, int64_t m, int64_t d) {
  int64_t a = (14 - m) / 12;
  int64_t yy = y + 4800 - a;
  int64_t mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - 32083;
}

// Keeps the last two digits only, so callers pass 0 to 99. A negative value would not give digits.
std::string twoDigits(int32_t v) {
  std::string s(2, '0');
  s[0] = static_cast<char>('0' + (v / 10) % 10);
  s[1] = static_cast<char>('0' + v % 10);
  return s;
}

// Filled from the right, so short years get leading zeros (year 33 gives "0033") and digits above
// the fourth are dropped.
std::string fourDigits(int32_t v) {
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i) {
    s[static_cast<size_t>(i)] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return s;
}

// Checks the length itself, so a caller may ask for positions past the end and gets false. Signs
// and blanks are refused. After a failure `out` may hold the digits read so far.
bool readDigits(const std::string& t, size_t at, size_t n, int32_t& out) {
  if (at + n > t.size())
    return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (t[i] < '0' || t[i] > '9')
      return false;
    out = out * 10 + (t[i] - '0');
  }
  return true;
}

// Appends the value in the machine's own byte order, which is also how get() reads it.
template <typename T>
void put(std::vector<uint8_t>& bytes, T value) {
  size_t at = bytes.size();
  bytes.resize(at + sizeof(T));
  std::memcpy(bytes.data() + at, &value, sizeof(T));
}

// Copies instead of casting the pointer, because a field may start at any offset in a record. The
// caller guarantees sizeof(T) readable bytes.
template <typename T>
T get(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

}  // namespace

std::optional<int32_t> dayNumberFromDate(const CivilDate& date) {
  if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1)
    return std::nullopt;
  // The Gregorian count is taken first only to choose the calendar. It runs before the day is
  // checked, which is harmless since the arithmetic accepts any day; the month has been checked
  // already and can index the table.
  int64_t greg = gregorianJdn(date.year, date.month, date.day);
  bool gregorian = greg >= ReformJdn;
  static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int length = lengths[date.month - 1];
  if (date.month == 2 && isLeap(date.year, gregorian))
    length = 29;
  if (date.day > length)
    return std::nullopt;
  // 5 October 1582 therefore gets 2299160, the same number as 15 October, and is shown as 15
  // October when converted back.
  int64_t jdn = gregorian ? greg : julianJdn(date.year, date.month, date.day);
  // The days the reform dropped (5 to 14 October 1582) count by the Julian rule.
  return static_cast<int32_t>(jdn - 1);
}

// Inverse of dayNumberFromDate, worked in 64 bits so that the multiplications cannot overflow.
// There is no upper limit here: a large number can give a year above 9999, which the text writers
// cut to its last four digits.
std::optional<CivilDate> dateFromDayNumber(int32_t dayNumber) {
  int64_t j = static_cast<int64_t>(dayNumber) + 1;
  if (dayNumber < 1721423)  // before 1 January 1
    return std::nullopt;
  int64_t f = j + 1401;
  // Adds the days by which the two calendars differ, so that the steps below can use the plain
  // four-year cycle. For 2451545 the quotient is 68, 68 * 3 / 4 is 51, and 51 - 38 gives the 13
  // days of that time.
  if (j >= ReformJdn)
    f += (((4 * j + 274277) / 146097) * 3) / 4 - 38;
  // e counts quarter days, 1461 to a year; g is the day within a year that starts in March, and h
  // splits it into months. Continuing the example, f is 2452959, g is 306 and h is 1532, which
  // gives day 1, month 1 and, from 6715 - 4716 + 1, the year 2000.
  int64_t e = 4 * f + 3;
  int64_t g = (e % 1461) / 4;
  int64_t h = 5 * g + 2;
  CivilDate date;
  date.day = static_cast<int32_t>((h % 153) / 5 + 1);
  date.month = static_cast<int32_t>((h / 153 + 2) % 12 + 1);
  date.year = static_cast<int32_t>(e / 1461 - 4716 + (12 + 2 - date.month) / 12);
  return date;
}

std::optional<ParsedDateTime> parseDateTime(const std::string& text) {
  CivilDate date;
  // The length test must come first, since it covers the fixed positions read after it.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !readDigits(text, 0, 4, date.year) ||
      !readDigits(text, 5, 2, date.month) || !readDigits(text, 8, 2, date.day))
    return std::nullopt;
  auto day = dayNumberFromDate(date);
  if (!day)
    return std::nullopt;
  ParsedDateTime parsed;
  parsed.dayNumber = *day;
  if (text.size() == 10)
    return parsed;
  int32_t hh = 0, mi = 0, ss = 0;
  if (text[10] != ' ' && text[10] != 'T')
    return std::nullopt;
  // The length is tested before index 13 is read. Together with the tests below, only texts of 10,
  // 16 or 19 characters are accepted.
  if (!readDigits(text, 11, 2, hh) || text.size() < 16 || text[13] != ':' ||
      !readDigits(text, 14, 2, mi))
    return std::nullopt;
  if (text.size() == 19) {
    if (text[16] != ':' || !readDigits(text, 17, 2, ss))
      return std::nullopt;
  } else if (text.size() != 16) {
    return std::nullopt;
  }
  if (hh > 23 || mi > 59 || ss > 59)
    return std::nullopt;
  // "13:45" gives 13 * 3600 + 45 * 60 = 49500. hasTime is set even for "00:00", so that
  // encodeValue can tell a written midnight from a bare date.
  parsed.seconds = hh * 3600 + mi * 60 + ss;
  parsed.hasTime = true;
  return parsed;
}

std::string formatDate(int32_t dayNumber) {
  auto date = dateFromDayNumber(dayNumber);
  if (!date)
    return "";
  return fourDigits(date->year) + "-" + twoDigits(date->month) + "-" + twoDigits(date->day);
}

std::string formatDateTime(int32_t dayNumber, int32_t seconds) {
  std::string date = formatDate(dayNumber);
  if (date.empty())
    return "";
  // Seconds outside the day are shown as midnight and the date is kept; writeDateTime does the
  // same.
  if (seconds < 0 || seconds >= 86400)
    seconds = 0;
  return date + " " + twoDigits(seconds / 3600) + ":" + twoDigits(seconds % 3600 / 60) + ":" +
         twoDigits(seconds % 60);
}

// Rounds to `decimals` places when that is 1 to 30, so 1234 with 1 gives "12.3"; any other count
// gives the shortest text that reads back as the same double. A number too long for the buffer
// gives an empty text. writeHundredths must produce the same texts.
std::string formatHundredths(double hundredths, uint16_t decimals) {
  double value = hundredths / 100.0;
  char buffer[64];
  std::to_chars_result result;
  if (decimals >= 1 && decimals <= 30)
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                           static_cast<int>(decimals));
  else
    result = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (result.ec != std::errc())
    return "";
  std::string text(buffer, result.ptr);
  // The shortest form writes negative zero as "-0".
  if (text == "-0")
    text = "0";
  return text;
}

std::string formatInteger(int64_t value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Copies the value into a cell of its own. valueText covers the same field types without copying,
// so a type added here has to be added there too.
Cell decodeValue(uint16_t fieldType, const uint8_t* bytes, uint16_t decimals) {
  switch (fieldType) {
    case 2:
      return Cell::integer(formatInteger(get<int16_t>(bytes)));
    case 4:
      return Cell::integer(formatInteger(get<int32_t>(bytes)));
    case 6: {
      double h = get<double>(bytes);
      // Infinity and NaN have no JSON number form, so they become null.
      if (!std::isfinite(h))
        return Cell::null();
      return Cell::decimal(formatHundredths(h, decimals));
    }
    case 9:
      return Cell::textual(formatDate(get<int32_t>(bytes)));
    case 11: {
      // The text runs to its terminating zero, which the record buffer must contain.
      const char* text = reinterpret_cast<const char*>(bytes);
      return Cell::textual(std::string(text));
    }
    case 15:
      // A date-time takes eight bytes: the day number, then the seconds at offset 4.
      return Cell::textual(formatDateTime(get<int32_t>(bytes), get<int32_t>(bytes + 4)));
    default:
      return Cell::null();
  }
}

namespace {

constexpr char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// `value` (0 to 99) as two digits.
char* putTwo(char* to, int32_t value) {
  // Each value owns two characters, so 7 copies "07" from offset 14. A value outside 0 to 99 would
  // read beyond the table.
  std::memcpy(to, DigitPairs + 2 * value, 2);
  return to + 2;
}

// Whole hundredths below this, times 10^(decimals - 2), print exactly as their decimal text
// with `decimals` digits: the double nearest k / 100 lies far closer to it than half a unit of
// the last digit shown. Half of 2^52, to keep a margin.
constexpr double ExactHundredths = 2251799813685248.0;
// Indexed by decimals - 2. The table ends at 1e28 because the fast path stops at 30 decimals; the
// two limits have to change together.
constexpr double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19,
                                  1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28};

}  // namespace

char* writeInteger(char* to, int64_t value) {
  return std::to_chars(to, to + ValueTextSize, value).ptr;
}

char* writeDate(char* to, int32_t dayNumber) {
  auto date = dateFromDayNumber(dayNumber);
  // Returning `to` unchanged means an empty text, and writeDateTime relies on that to leave out
  // the time as well.
  if (!date)
    return to;
  // Keeps both halves of the year within putTwo's range and matches what fourDigits does with
  // longer years.
  int32_t year = date->year % 10000;
  to = putTwo(putTwo(to, year / 100), year % 100);
  *to++ = '-';
  to = putTwo(to, date->month);
  *to++ = '-';
  return putTwo(to, date->day);
}

char* writeDateTime(char* to, int32_t dayNumber, int32_t seconds) {
  char* end = writeDate(to, dayNumber);
  if (end == to)
    return to;
  if (seconds < 0 || seconds >= 86400)
    seconds = 0;
  *end++ = ' ';
  end = putTwo(end, seconds / 3600);
  *end++ = ':';
  end = putTwo(end, seconds % 3600 / 60);
  *end++ = ':';
  return putTwo(end, seconds % 60);
}

char* writeHundredths(char* to, double hundredths, uint16_t decimals) {
  // Fast path for whole hundredths, which need no rounding. The range of `decimals` is tested
  // before it indexes the table, and one decimal is left out because it would have to round. NaN
  // fails the comparison with its truncation, infinity fails the size limit, and negative zero
  // goes to the slow path, which keeps its sign as formatHundredths does.
  if (decimals >= 2 && decimals <= 30 && hundredths == std::trunc(hundredths) &&
      std::fabs(hundredths) * PowersOfTen[decimals - 2] < ExactHundredths &&
      !(hundredths == 0 && std::signbit(hundredths))) {
    auto whole = static_cast<int64_t>(hundredths);
    // Negating as unsigned is defined for every value. For -1234 with 3 decimals the magnitude is
    // 1234, and the steps write "-", "12", ".", "34" and one padding zero: "-12.340".
    uint64_t magnitude =
        whole < 0 ? uint64_t{0} - static_cast<uint64_t>(whole) : static_cast<uint64_t>(whole);
    if (whole < 0)
      *to++ = '-';
    to = std::to_chars(to, to + ValueTextSize - 1, magnitude / 100).ptr;
    *to++ = '.';
    to = putTwo(to, static_cast<int32_t>(magnitude % 100));
    std::memset(to, '0', decimals - 2u);
    return to + (decimals - 2u);
  }
  double value = hundredths / 100.0;
  std::to_chars_result result;
  if (decimals >= 1 && decimals <= 30)
    result = std::to_chars(to, to + ValueTextSize, value, std::chars_format::fixed,
                           static_cast<int>(decimals));
  else
    result = std::to_chars(to, to + ValueTextSize, value);
  if (result.ec != std::errc())
    return to;
  // Same correction of "-0" as in formatHundredths, made in place.
  if (result.ptr - to == 2 && to[0] == '-' && to[1] == '0') {
    to[0] = '0';
    return to + 1;
  }
  return result.ptr;
}

// The returned text is a view into `scratch` or into the record itself, so it has to be used
// before either is overwritten.
ValueText valueText(uint16_t fieldType, const uint8_t* bytes, uint16_t decimals, char* scratch) {
  ValueText value;
  value.plain = true;
  switch (fieldType) {
    case 2:
      value.kind = Cell::Kind::Integer;
      value.text = {scratch,
                    static_cast<size_t>(writeInteger(scratch, get<int16_t>(bytes)) - scratch)};
      return value;
    case 4:
      value.kind = Cell::Kind::Integer;
      value.text = {scratch,
                    static_cast<size_t>(writeInteger(scratch, get<int32_t>(bytes)) - scratch)};
      return value;
    case 6: {
      double h = get<double>(bytes);
      // An empty ValueText is of kind Null and not plain, which replaces the flag set above.
      if (!std::isfinite(h))
        return {};
      value.kind = Cell::Kind::Decimal;
      value.text = {scratch, static_cast<size_t>(writeHundredths(scratch, h, decimals) - scratch)};
      return value;
    }
    case 9:
      value.kind = Cell::Kind::Text;
      value.text = {scratch,
                    static_cast<size_t>(writeDate(scratch, get<int32_t>(bytes)) - scratch)};
      return value;
    case 11:
      value.kind = Cell::Kind::Text;
      value.text = reinterpret_cast<const char*>(bytes);
      // Text from the database can contain characters that an output format must escape.
      value.plain = false;
      return value;
    case 15:
      value.kind = Cell::Kind::Text;
      value.text = {scratch, static_cast<size_t>(writeDateTime(scratch, get<int32_t>(bytes),
                                                               get<int32_t>(bytes + 4)) -
                                                 scratch)};
      return value;
    default:
      return {};
  }
}

std::optional<EncodedValue> encodeValue(uint16_t fieldType, int16_t oracleType,
                                        const NaturalValue& value, std::string& error) {
  using Kind = NaturalValue::Kind;
  EncodedValue out;
  switch (fieldType) {
    case 2:
    case 4: {
      if (value.kind != Kind::Integer) {
        error = "expects a whole number";
        return std::nullopt;
      }
      // Checked before the narrowing casts below, which would otherwise change the value: 40000 is
      // refused for type 2 and accepted for type 4.
      int64_t lo = fieldType == 2 ? INT16_MIN : INT32_MIN;
      int64_t hi = fieldType == 2 ? INT16_MAX : INT32_MAX;
      if (value.integer < lo || value.integer > hi) {
        error = "number out of range for the field";
        return std::nullopt;
      }
      if (fieldType == 2)
        put(out.bytes, static_cast<int16_t>(value.integer));
      else
        put(out.bytes, static_cast<int32_t>(value.integer));
      return out;
    }
    case 6: {
      if (value.kind != Kind::Integer && value.kind != Kind::Real) {
        error = "expects a number";
        return std::nullopt;
      }
      double v = value.kind == Kind::Integer ? static_cast<double>(value.integer) : value.real;
      double h = v * 100.0;
      // 12.34 * 100 is 1233.9999999999998 in binary; the host keeps whole hundredths.
      double whole = std::round(h);
      // Only the noise of the multiplication is removed, with a tolerance relative to the size of
      // h once that is above 1. 12.345 becomes 1234.5, half a unit from a whole number, and is
      // kept as it is.
      if (std::fabs(h - whole) < 1e-6 * std::max(1.0, std::fabs(h)))
        h = whole;
      put(out.bytes, h);
      return out;
    }
    case 9:
    case 15: {
      auto parsed = value.kind == Kind::Text ? parseDateTime(value.text) : std::nullopt;
      // A plain date field refuses any text with a time, even midnight, instead of dropping the
      // time silently.
      if (!parsed || (fieldType == 9 && parsed->hasTime)) {
        error = fieldType == 9 ? "expects a date written YYYY-MM-DD"
                               : "expects a date-time written YYYY-MM-DD[ HH:MM[:SS]]";
        return std::nullopt;
      }
      // The layout has to match decodeValue: four bytes for a date, and four more with the seconds
      // for a date-time.
      put(out.bytes, parsed->dayNumber);
      if (fieldType == 15)
        put(out.bytes, parsed->seconds);
      return out;
    }
    case 11: {
      std::string text;
      if (value.kind == Kind::Text) {
        text = value.text;
        // A pattern is never read as a date. Text that does not parse as one is passed on
        // unchanged, even for a DATE column. Otherwise "1981-01-01 13:45" becomes "1981/01/01
        // 13:45:00.00".
        auto parsed = value.raw ? std::nullopt : parseDateTime(text);
        if (oracleType == 12 && parsed) {
          // A DATE delivered as text: the form the driver delivers it in, which it compares
          // as a date again.
          auto date = dateFromDayNumber(parsed->dayNumber);
          text = fourDigits(date->year) + "/" + twoDigits(date->month) + "/" +
                 twoDigits(date->day) + " " + twoDigits(parsed->seconds / 3600) + ":" +
                 twoDigits(parsed->seconds % 3600 / 60) + ":" + twoDigits(parsed->seconds % 60) +
                 ".00";
        }
      } else if (value.kind == Kind::Integer) {
        text = formatInteger(value.integer);
      } else {
        error = "expects a text";
        return std::nullopt;
      }
      // The limit does not count the terminating zero added below, so a value takes at most 251
      // bytes.
      if (text.size() > 250) {
        error = "text longer than 250 characters";
        return std::nullopt;
      }
      out.bytes.assign(text.begin(), text.end());
      out.bytes.push_back(0);
      return out;
    }
    case 13:
      error = "a memo field cannot be used in a record selection";
      return std::nullopt;
    default:
      error = "field type " + std::to_string(fieldType) + " cannot be compared";
      return std::nullopt;
  }
}

// Unlike encodeValue, the cases here are parameter type codes and not host field types, so the
// same number can mean something else: 11 is a date-time here and a string there.
std::optional<std::string> parameterText(int16_t typeCode, const NaturalValue& value,
                                         std::string& error) {
  using Kind = NaturalValue::Kind;
  switch (typeCode) {
    case 4:
      if (value.kind != Kind::Integer) {
        error = "expects a whole number";
        return std::nullopt;
      }
      return formatInteger(value.integer);
    case 2:
      if (value.kind == Kind::Integer)
        return formatInteger(value.integer);
      if (value.kind == Kind::Real) {
        char buffer[64];
        // Shortest text that reads back as the same double, so 12.5 stays "12.5".
        auto r = std::to_chars(buffer, buffer + sizeof buffer, value.real);
        return std::string(buffer, r.ptr);
      }
      error = "expects a number";
      return std::nullopt;
    case 11: {
      auto parsed = value.kind == Kind::Text ? parseDateTime(value.text) : std::nullopt;
      if (!parsed) {
        error = "expects a date written YYYY-MM-DD[ HH:MM[:SS]]";
        return std::nullopt;
      }
      // parseDateTime has accepted the day number, so the conversion back always yields a date. A
      // text without a time gets "00:00:00.000".
      auto date = dateFromDayNumber(parsed->dayNumber);
      return fourDigits(date->year) + "-" + twoDigits(date->month) + "-" + twoDigits(date->day) +
             " " + twoDigits(parsed->seconds / 3600) + ":" +
             twoDigits(parsed->seconds % 3600 / 60) + ":" + twoDigits(parsed->seconds % 60) +
             ".000";
    }
    case 1:
    case 12:
      if (value.kind == Kind::Text) {
        // The length is counted in bytes. An empty text is refused here, while encodeValue accepts
        // one for a string field.
        if (value.text.empty() || value.text.size() > 254) {
          error = "expects a text of 1 to 254 characters";
          return std::nullopt;
        }
        return value.text;
      }
      if (value.kind == Kind::Integer)
        return formatInteger(value.integer);
      error = "expects a text";
      return std::nullopt;
    case -7:
      return std::string();
    default:
      error = "the parameter's type cannot take a value";
      return std::nullopt;
  }
}

std::string hostTypeName(uint16_t fieldType) {
  switch (fieldType) {
    case 2:
      return "Int16";
    case 4:
      return "Int32";
    case 6:
      return "Number";
    case 9:
      return "Date";
    case 11:
      return "String";
    case 13:
      return "Memo";
    case 15:
      return "DateTime";
    default:
      // An unlisted type still gets a readable name, such as "Type7".
      return "Type" + std::to_string(fieldType);
  }
}

// Only character and raw types show their size, and only NUMBER looks at `decimals`: 0 gives
// "NUMBER(<=9)", 2 gives "NUMBER(*,2)" and 127 gives "NUMBER". Other types are named by
// oracleTypeName alone.
std::string describedTypeName(int16_t oracleType, uint16_t size, uint16_t decimals,
                              uint16_t fieldType) {
  std::string name = oracleTypeName(oracleType);
  switch (oracleType) {
    case 1:
    case 23:
    case 96:
      if (fieldType == 13)  // delivered as a memo: its size is not the column's
        return name;
      return name + "(" + std::to_string(size) + ")";
    case 2:
      // Without the dictionary only the scale is known: an integer of up to 9 digits, a
      // scale, or a floating or unconstrained number.
      if (decimals == 0)
        return "NUMBER(<=9)";
      if (decimals == 127)
        return "NUMBER";
      return "NUMBER(*," + std::to_string(decimals) + ")";
    default:
      return name;
  }
}

std::string oracleTypeName(int16_t oracleType) {
  switch (oracleType) {
    case 1:
      return "VARCHAR2";
    case 2:
      return "NUMBER";
    case 8:
      return "LONG";
    case 11:
      return "ROWID";
    case 12:
      return "DATE";
    case 23:
      return "RAW";
    case 24:
      return "LONG RAW";
    case 96:
      return "CHAR";
    case 102:
      return "CURSOR";
    case 106:
      return "MLSLABEL";
    default:
      return "TYPE " + std::to_string(oracleType);
  }
}

// Each byte from 0x80 up is taken as the code point of the same number and becomes two bytes: 0xE9
// gives 0xC3 0xA9. The reserved size is therefore only a lower bound.
std::string ansiToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // The loop variable must be unsigned: where char is signed, bytes from 0x80 up would be negative
  // and pass for ASCII.
  for (unsigned char c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace xo::runner
