// Literals, patterns and day numbers on tables of values. These texts go to the server
// verbatim, so every case compares the whole text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interface/driver_api.h"
#include "query/day_number.h"
#include "query/sql_literal.h"

namespace xo {
namespace {

// Feeds tables of values to FormatSqlLiteral, TranslatePattern and DayNumberToDate and compares
// the results with known ones. Most literal cases go through literalOf, which fills the buffer
// with '#' and ends it with a NUL, so a missing terminator shows as trailing '#' instead of a read
// past the end. It turns a failure code into text such as "<7>", so refusals are compared like any
// other result. The pattern tests format the host's text first, because TranslatePattern works on
// a literal that is already quoted. Day numbers are checked by examples, by succession and against
// a separate formula.
std::string literalOf(uint16_t type, const void* value, int32_t* result = nullptr) {
  char out[LiteralBufferSize];
  std::memset(out, '#', sizeof out);
  out[sizeof out - 1] = '\0';
  int32_t r = FormatSqlLiteral(type, value, out, nullptr);
  if (result != nullptr)
    *result = r;
  return r == ResultOk ? std::string(out) : std::string("<") + std::to_string(r) + ">";
}

struct NumberCase {
  // The field's value times 100, so 12345 stands for 123.45; a double, because 12.5 must give
  // 0.125.
  double hundredths;
  const char* literal;
};

// Small values leave fixed notation too: 50 is 0.5 and stays fixed, while 5 is 0.05 and becomes
// 5.e-002. The exponent has at least three digits, and the point stays even with nothing after it.
TEST(FormatSqlLiteral, NumberFieldHas15SignificantDigitsAndKeepsThePoint) {
  const NumberCase cases[] = {
      {12345, "123.45"},
      {10000, "100."},
      {50, "0.5"},
      {5, "5.e-002"},
      {1e22, "1.e+020"},
      {-250, "-2.5"},
      {1, "1.e-002"},
      {-1, "-1.e-002"},
      {0, "0."},
      {100, "1."},
      {-100, "-1."},
      {99, "0.99"},
      {12.5, "0.125"},
      // Exponent 14 is the last one in fixed notation, 15 the first exponential one.
      {1e16, "100000000000000."},
      {1e17, "1.e+015"},
      {123456789012345678.0, "1.23456789012346e+015"},
      // Rounding to 15 digits can carry into the next power of ten.
      {9999999999999999.9, "100000000000000."},
      {1.0 / 3.0 * 100, "0.333333333333333"},
      {-123456.789, "-1234.56789"},
      {2.5e-300, "2.5e-302"},
      {1.7e308, "1.7e+306"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(literalOf(NumberField, &c.hundredths), c.literal) << c.hundredths;
  }
}

TEST(FormatSqlLiteral, NonFiniteNumbersAreRefused) {
  // Plus infinity, minus infinity and NaN, made by floating-point division by zero.
  double values[] = {1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0};
  for (double v : values)
    EXPECT_EQ(literalOf(NumberField, &v), "<7>");
}

TEST(FormatSqlLiteral, Integers) {
  int16_t shorts[] = {0, 7, -7, 32767, -32768};
  const char* shortTexts[] = {"0", "7", "-7", "32767", "-32768"};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(literalOf(Int16Field, &shorts[i]), shortTexts[i]);
  // The smallest value is written as a subtraction because 2147483648 by itself does not fit a
  // 32-bit int.
  int32_t longs[] = {0, 2147483647, -2147483647 - 1, -42};
  const char* longTexts[] = {"0", "2147483647", "-2147483648", "-42"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(literalOf(Int32Field, &longs[i]), longTexts[i]);
}

struct DateCase {
  int32_t day;
  const char* literal;
};

// The literal follows whatever DayNumberToDate yields: day -1 has no date and prints zeros with
// the month "Zer", year -1 fills the four places as "-001", and year 10000 takes five digits.
TEST(FormatSqlLiteral, DateField) {
  const DateCase cases[] = {
      {2444605, "TO_DATE ('01-JAN-1981', 'DD-MON-YYYY')"},
      {2444969, "TO_DATE ('31-DEC-1981', 'DD-MON-YYYY')"},
      {2451544, "TO_DATE ('01-JAN-2000', 'DD-MON-YYYY')"},
      {2451603, "TO_DATE ('29-FEB-2000', 'DD-MON-YYYY')"},
      {2299160, "TO_DATE ('15-OCT-1582', 'DD-MON-YYYY')"},
      {2299159, "TO_DATE ('04-OCT-1582', 'DD-MON-YYYY')"},
      // Year 981 keeps its leading zero.
      {2079368, "TO_DATE ('01-JAN-0981', 'DD-MON-YYYY')"},
      {1721423, "TO_DATE ('01-JAN-0001', 'DD-MON-YYYY')"},
      // No date, and years the server does not take: never a text that names another date.
      {-1, "TO_DATE ('00-Zer-0000', 'DD-MON-YYYY')"},
      {1721422, "TO_DATE ('31-DEC--001', 'DD-MON-YYYY')"},
      {5373484, "TO_DATE ('01-JAN-10000', 'DD-MON-YYYY')"},
  };
  for (const DateCase& c : cases)
    EXPECT_EQ(literalOf(DateField, &c.day), c.literal) << c.day;
}

TEST(FormatSqlLiteral, DateTimeField) {
  struct Case {
    // The day number, then the seconds since midnight: 49500 is 13 * 3600 + 45 * 60, hence
    // 13:45:00. Seconds out of range are not carried into the day, so 86400 prints as 24:00:00 and
    // -61 splits into 0 hours, -1 minute and -1 second.
    int32_t value[2];
    const char* literal;
  } cases[] = {
      {{2444605, 49500}, "TO_DATE ('01-JAN-1981 13:45:00', 'DD-MON-YYYY HH24:MI:SS')"},
      {{2444605, 0}, "TO_DATE ('01-JAN-1981 00:00:00', 'DD-MON-YYYY HH24:MI:SS')"},
      {{2444605, 86399}, "TO_DATE ('01-JAN-1981 23:59:59', 'DD-MON-YYYY HH24:MI:SS')"},
      {{2444605, 86400}, "TO_DATE ('01-JAN-1981 24:00:00', 'DD-MON-YYYY HH24:MI:SS')"},
      {{2444605, -61}, "TO_DATE ('01-JAN-1981 00:-1:-1', 'DD-MON-YYYY HH24:MI:SS')"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(literalOf(DateTimeField, c.value), c.literal);
}

// Only the quote is doubled; backslash, % and _ pass through. A text shaped exactly like a
// timestamp with slashes and a .00 fraction becomes a TO_DATE without the fraction; a third
// decimal or dashes leave it a plain string.
TEST(FormatSqlLiteral, StringField) {
  struct Case {
    const char* value;
    const char* literal;
  } cases[] = {
      {"SMITH", "'SMITH'"},
      {"", "''"},
      {"O'Brien", "'O''Brien'"},
      {"'", "''''"},
      {"a\\b%c_d", "'a\\b%c_d'"},
      {"1981/01/01 00:00:00.00", "TO_DATE ('1981/01/01 00:00:00', 'YYYY/MM/DD HH24:MI:SS')"},
      {"1981/01/01 00:00:00.001", "'1981/01/01 00:00:00.001'"},
      {"1981-01-01 00:00:00.00", "'1981-01-01 00:00:00.00'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(literalOf(StringField, c.value), c.literal) << c.value;
}

TEST(FormatSqlLiteral, TooLongOrUnwritableLeavesTheOutputAlone) {
  // 253 characters plus two quotes fit; one more does not, nor do quotes that double past it.
  std::string fits(253, 'x');
  EXPECT_EQ(literalOf(StringField, fits.c_str()), "'" + fits + "'");
  std::string tooLong(254, 'x');
  // Doubling makes 254 characters, 256 with the outer quotes, one more than the longest literal
  // that fits.
  std::string quotes(127, '\'');
  // Doubling makes 252 characters, 254 with the outer quotes.
  std::string quotesFit(126, '\'');
  EXPECT_EQ(literalOf(StringField, quotesFit.c_str()).size(), 254u);
  // A valid address for the types that are refused, so the refusal comes from the type and not
  // from a null value.
  int16_t dummy = 0;
  for (auto [type, value] : {std::pair<uint16_t, const void*>{StringField, tooLong.c_str()},
                             {StringField, quotes.c_str()},
                             {MemoField, &dummy},
                             {0, &dummy},
                             {Int16Field, nullptr}}) {
    // Known contents show whether anything was written before the refusal.
    char out[LiteralBufferSize] = "untouched";
    EXPECT_EQ(FormatSqlLiteral(type, value, out, nullptr), ResultFailed) << type;
    EXPECT_STREQ(out, "untouched");
  }
}

// After LIKE, * becomes %, ? becomes _, and a backslash keeps the next character as it is and
// disappears itself, even at the end of the text. After STARTWITH the text is copied unchanged and
// a % is added. Keywords are matched by case.
TEST(TranslatePattern, Keywords) {
  struct Case {
    const char* value;  // the host's text, formatted as a string literal first
    PatternOutcome outcome;
    // With NoPattern this is the input literal, copied unchanged.
    const char* pattern;
  } cases[] = {
      {"SMITH", PatternOutcome::NoPattern, "'SMITH'"},
      {"QUILLON_LIKES*", PatternOutcome::Pattern, "'S%'"},
      {"QUILLON_LIKEJ*N?S", PatternOutcome::Pattern, "'J%N_S'"},
      {"QUILLON_LIKEA\\*B*", PatternOutcome::Pattern, "'A*B%'"},
      {"QUILLON_LIKEab\\", PatternOutcome::Pattern, "'ab'"},
      {"QUILLON_LIKEO'Br?en", PatternOutcome::Pattern, "'O''Br_en'"},
      {"QUILLON_LIKEO\\'Brien", PatternOutcome::Pattern, "'O''Brien'"},
      {"QUILLON_STARTWITHSMI", PatternOutcome::Pattern, "'SMI%'"},
      {"QUILLON_STARTWITHO'Brien", PatternOutcome::Pattern, "'O''Brien%'"},
      {"QUILLON_STARTWITHa*b?c%d_", PatternOutcome::Pattern, "'a*b?c%d_%'"},
      // Text before the keyword is dropped, with the quotes it held.
      {"x'yQUILLON_LIKEz", PatternOutcome::Pattern, "'z'"},
      {"QUILLON_LIKE", PatternOutcome::Pattern, "''"},
      {"QUILLON_STARTWITH", PatternOutcome::Pattern, "'%'"},
      // Both keywords: the LIKE text, then the STARTWITH text; still one quoted literal.
      {"QUILLON_LIKEaQUILLON_STARTWITHb", PatternOutcome::Pattern, "'aQUILLON_STARTWITHb''b%'"},
      {"QUILLON_STARTWITHbQUILLON_LIKEa", PatternOutcome::Pattern, "'a''bQUILLON_LIKEa%'"},
      {"quillon_like*", PatternOutcome::NoPattern, "'quillon_like*'"},
  };
  for (const Case& c : cases) {
    char literal[LiteralBufferSize];
    // Must succeed before the next call, which reads this buffer.
    ASSERT_EQ(FormatSqlLiteral(StringField, c.value, literal, nullptr), ResultOk);
    char pattern[LiteralBufferSize];
    EXPECT_EQ(TranslatePattern(literal, pattern), c.outcome) << c.value;
    EXPECT_STREQ(pattern, c.pattern) << c.value;
  }
}

// The value has 229 characters. The LIKE part takes 217 (100 + 17 + 100), the STARTWITH part 101
// with its %, and the quotes between and around them 4: 322 in all, against 255 for the longest
// literal.
TEST(TranslatePattern, APatternThatWouldNotFitIsRefused) {
  // Both keywords repeat the text after the first one, so a 250-character literal can ask
  // for nearly twice that.
  std::string value =
      "QUILLON_LIKE" + std::string(100, 'a') + "QUILLON_STARTWITH" + std::string(100, 'b');
  char literal[LiteralBufferSize];
  ASSERT_EQ(FormatSqlLiteral(StringField, value.c_str(), literal, nullptr), ResultOk);
  char pattern[LiteralBufferSize];
  EXPECT_EQ(TranslatePattern(literal, pattern), PatternOutcome::TooLong);
  // Unlike FormatSqlLiteral, which leaves its output alone on failure, a refused pattern leaves an
  // empty string.
  EXPECT_STREQ(pattern, "");
}

// There is no year 0: 1721422 is the last day of year -1 and 1721423 the first of year 1. Day 0 is
// 1 January -4713, and -1 gives a date of all zeros.
TEST(DayNumberToDate, CalendarExamples) {
  struct Case {
    int32_t day;
    int32_t year;
    uint16_t month, dayOfMonth;
  } cases[] = {
      {2451544, 2000, 1, 1},   {2444969, 1981, 12, 31}, {2444605, 1981, 1, 1},
      {2299160, 1582, 10, 15}, {2299159, 1582, 10, 4},  {1721423, 1, 1, 1},
      {1721422, -1, 12, 31},   {1721058, -1, 1, 1},     {1721057, -2, 12, 31},
      {2079368, 981, 1, 1},    {2415078, 1900, 2, 28},  {2415079, 1900, 3, 1},
      {2451603, 2000, 2, 29},  {2440587, 1970, 1, 1},   {-1, 0, 0, 0},
      {0, -4713, 1, 1},        {2816786, 2999, 12, 31}, {5373483, 9999, 12, 31},
      {5373484, 10000, 1, 1},
  };
  for (const Case& c : cases) {
    CalendarDate d = DayNumberToDate(c.day);
    EXPECT_EQ(d.year, c.year) << c.day;
    EXPECT_EQ(d.month, c.month) << c.day;
    EXPECT_EQ(d.day, c.dayOfMonth) << c.day;
  }
}

TEST(DayNumberToDate, ConsecutiveDaysNeverSkipOrRepeat) {
  // Across both calendars and the reform gap, each day number is the day after the previous.
  CalendarDate previous = DayNumberToDate(1000000);
  for (int32_t n = 1000001; n < 2500000; ++n) {
    CalendarDate d = DayNumberToDate(n);
    bool nextDay =
        d.year == previous.year && d.month == previous.month && d.day == previous.day + 1;
    // The first of a month must follow the month before it, or December of the year before; year 1
    // follows year -1 directly.
    bool nextMonth =
        d.day == 1 && ((d.year == previous.year && d.month == previous.month + 1) ||
                       (d.month == 1 && previous.month == 12 &&
                        (d.year == previous.year + 1 || (previous.year == -1 && d.year == 1))));
    // The one permitted jump: 4 October 1582 is followed by the 15th.
    bool reform = n == 2299160 && d.day == 15 && previous.day == 4;
    // Stops at the first bad day, as one slip could otherwise report a failure for a great many of
    // the days after it.
    ASSERT_TRUE(nextDay || nextMonth || reform)
        << n << ": " << d.year << "-" << d.month << "-" << d.day;
    previous = d;
  }
}

TEST(DayNumberToDate, GregorianDaysAgreeWithIntegerArithmetic) {
  // An independent integer conversion from the Julian Day Number, for the reform onwards.
  for (int32_t n = 2299160; n < 3000000; ++n) {
    // Day numbers here are one less than the Julian Day Number, hence the + 1. The offset 32044
    // moves the start to a 1 March, so a leap day falls at the end of a counted year.
    int64_t a = static_cast<int64_t>(n) + 1 + 32044;
    // Whole centuries, from the 146097 days of 400 Gregorian years; c is then the day within the
    // century. For 2451544, a is 2483589, b is 67 and c is 36465.
    int64_t b = (4 * a + 3) / 146097;
    int64_t c = a - 146097 * b / 4;
    // Years within the century, from the 1461 days of four years; e is the day within the year
    // that starts in March. In the example d is 99 and e is 306.
    int64_t d = (4 * c + 3) / 1461;
    int64_t e = c - 1461 * d / 4;
    // Months since March, as five months from March take 153 days; 306 gives 10, which is January.
    int64_t m = (5 * e + 2) / 153;
    CalendarDate got = DayNumberToDate(n);
    ASSERT_EQ(got.day, e - (153 * m + 2) / 5 + 1) << n;
    ASSERT_EQ(got.month, m + 3 - 12 * (m / 10)) << n;
    // m / 10 is 1 only for January and February, which belong to the next calendar year: 6700 + 99
    // - 4800 + 1 is 2000.
    ASSERT_EQ(got.year, 100 * b + d - 4800 + m / 10) << n;
  }
}

}  // namespace
}  // namespace xo
