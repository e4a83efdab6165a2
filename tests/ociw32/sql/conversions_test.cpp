// Date and number text conversions, the calendar under them, and the types odescr reports
// for select-list expressions.
#include <gtest/gtest.h>

#include <iterator>

#include "fixture.h"

namespace ociw32::sql::testing {
namespace {

int64_t date(int32_t y, int32_t m, int32_t d, int32_t hh = 0, int32_t mi = 0, int32_t ss = 0) {
  return dateValue(CivilDate{y, m, d, hh, mi, ss});
}

// A negative length is how formatDate reports a bad format. It becomes the word "invalid", so
// tables of cases can list it beside ordinary results.
std::string format(int64_t value, const char* fmt) {
  char buf[128];
  int32_t n = formatDate(value, fmt, buf, sizeof buf);
  return n < 0 ? "invalid" : std::string(buf);
}

TEST(Calendar, JulianDayNumbersAcrossTheCalendarChange) {
  struct Case {
    int32_t y, m, d;
    int64_t jdn;
  };
  // October 4 and 15, 1582 have consecutive numbers, 2299160 and 2299161. December 31 of year -1
  // is followed directly by January 1 of year 1, 1721423 and 1721424, so there is no year 0. Day 0
  // is January 1, 4713 BC, a leap year of 366 days, which puts the start of year -4712 at 366.
  const Case cases[] = {
      {2000, 1, 1, 2451545},  {1981, 12, 31, 2444970}, {1582, 10, 15, 2299161},
      {1582, 10, 4, 2299160}, {1, 1, 1, 1721424},      {-1, 12, 31, 1721423},
      {-4712, 1, 1, 366},     {9999, 12, 31, 5373484}, {1900, 3, 1, 2415080},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(julianDayNumber(c.y, c.m, c.d), c.jdn) << c.y << "-" << c.m << "-" << c.d;
    // Going back from the number proves that both directions agree on the calendar change and on
    // the missing year 0.
    CivilDate back = civilFromJulianDay(c.jdn);
    EXPECT_EQ(back.year, c.y);
    EXPECT_EQ(back.month, c.m);
    EXPECT_EQ(back.day, c.d);
  }
  EXPECT_FALSE(isValidCivilDate(1582, 10, 10));  // the days the Gregorian reform dropped
  EXPECT_TRUE(isValidCivilDate(1500, 2, 29));    // Julian leap year
  EXPECT_FALSE(isValidCivilDate(1900, 2, 29));
  EXPECT_TRUE(isValidCivilDate(2000, 2, 29));
  EXPECT_FALSE(isValidCivilDate(0, 1, 1));
}

TEST(DateFormat, FormatsElements) {
  int64_t v = date(1998, 1, 9, 13, 5, 7);
  struct Case {
    const char* fmt;
    const char* text;
  };
  // Month and DAY are padded to nine characters, so "January" gets two extra blanks and "FRIDAY"
  // three; FM removes the padding and the leading zero of the day. The case of the element sets
  // the case of the name. D counts from Sunday as 1, making Friday 6. SSSSS is 13 * 3600 + 5 * 60
  // + 7 = 47107.
  const Case cases[] = {
      {"YYYY/MM/DD HH24:MI:SS", "1998/01/09 13:05:07"},
      {"DD-MON-YY", "09-JAN-98"},
      {"dd-mon-yyyy", "09-jan-1998"},
      {"Month DD, YYYY", "January   09, 1998"},
      {"FMMonth DD, YYYY", "January 9, 1998"},
      {"HH:MI AM", "01:05 PM"},
      {"HH12 a.m.", "01 p.m."},
      {"DY DAY D", "FRI FRIDAY    6"},
      {"J", "2450823"},
      {"DDD", "009"},
      {"\"Day\" DD", "Day 09"},
      {"YYYY BC", "1998 AD"},
      {"SSSSS", "47107"},
      {"ZZ", "invalid"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format(v, c.fmt), c.text) << c.fmt;
    // The prepared form writes the same, or refuses the same invalid format.
    DateFormat prepared;
    bool ok = prepareDateFormat(c.fmt, prepared);
    EXPECT_EQ(ok, std::string(c.text) != "invalid") << c.fmt;
    if (ok) {
      char buf[128];
      formatDate(v, prepared, buf, sizeof buf);
      EXPECT_STREQ(buf, c.text) << c.fmt;
    }
  }
  EXPECT_EQ(format(date(-44, 3, 15), "DD-MM-YYYY BC"), "15-03-0044 BC");
  // A bounded buffer is cut and terminated; the full length is still answered.
  char small[5];
  // Five bytes hold four characters and the terminator. The answer of 10 is the length the whole
  // text needs, so a caller can tell that the buffer was too small.
  EXPECT_EQ(formatDate(v, "YYYY-MM-DD", small, sizeof small), 10);
  EXPECT_STREQ(small, "1998");
}

TEST(DateFormat, ParsesWithOracleRules) {
  // Parsing takes the current time as an argument, so defaults do not depend on the day the test
  // runs. A missing year or month comes from it, but a missing day is 1 and a missing time is
  // midnight: "1998" gives December 1, 1998, and "02:15 PM" gives December 1, 2026 at 14:15.
  const int64_t now = date(2026, 12, 22, 10, 30, 0);
  struct Case {
    const char* text;
    const char* fmt;
    int32_t code;
    int64_t value;
  };
  // YY takes the century of the current date, so 81 is 2081. RR picks the nearer century, so 81 is
  // 1981 and 49 is 2049. With AM, hour 12 becomes 0. The failing cases each carry their own error
  // number, and their value of 0 is not compared.
  const Case cases[] = {
      {"1998/01/19 10:20:30", "YYYY/MM/DD HH24:MI:SS", 0, date(1998, 1, 19, 10, 20, 30)},
      // Any punctuation matches a separator, and trailing elements may be left out.
      {"1998-01-19 10.20.30", "YYYY/MM/DD HH24:MI:SS", 0, date(1998, 1, 19, 10, 20, 30)},
      {"1998/01/19", "YYYY/MM/DD HH24:MI:SS", 0, date(1998, 1, 19)},
      {"19980119", "YYYYMMDD", 0, date(1998, 1, 19)},
      {"01-jan-1981", "DD-MON-YYYY", 0, date(1981, 1, 1)},
      {"17-NOVEMBER-81", "DD-MONTH-RR", 0, date(1981, 11, 17)},
      {"17-NOV-81", "DD-MON-YY", 0, date(2081, 11, 17)},
      {"17-NOV-49", "DD-MON-RR", 0, date(2049, 11, 17)},
      {"1998", "YYYY", 0, date(1998, 12, 1)},
      {"02:15 PM", "HH:MI AM", 0, date(2026, 12, 1, 14, 15, 0)},
      {"12:00 AM", "HH:MI AM", 0, date(2026, 12, 1, 0, 0, 0)},
      {"2450823", "J", 0, date(1998, 1, 9)},
      {"15-03-0044 BC", "DD-MM-YYYY BC", 0, date(-44, 3, 15)},
      {"1998-01-19 00:00:00.000", "YYYY/MM/DD HH24:MI:SS", 1830, 0},
      {"1998/13/01", "YYYY/MM/DD", 1843, 0},
      {"01-FOO-1998", "DD-MON-YYYY", 1843, 0},
      {"1998/02/30", "YYYY/MM/DD", 1839, 0},
      {"1998/01/32", "YYYY/MM/DD", 1847, 0},
      {"1998/01/01 24", "YYYY/MM/DD HH24", 1850, 0},
      {"1998/01/01 13", "YYYY/MM/DD HH", 1849, 0},
      {"1998/01/01 10:60", "YYYY/MM/DD HH24:MI", 1851, 0},
      {"1998/01/01 10:00:61", "YYYY/MM/DD HH24:MI:SS", 1852, 0},
      {"0000/01/01", "YYYY/MM/DD", 1841, 0},
      {"1998/Jan/01", "YYYY/MM/DD", 1858, 0},
      {"1998-01-01", "YYYY\"x\"MM", 1861, 0},
      {"1998", "YYYY Q", 1820, 0},
      {"1998", "YYYY ZZ", 1821, 0},
  };
  for (const Case& c : cases) {
    int64_t value = -1;
    int32_t rc = parseDate(c.text, c.fmt, now, value);
    EXPECT_EQ(rc, c.code) << c.text << " / " << c.fmt;
    // The value is compared only when success was both expected and returned; a mismatch in the
    // code has already been reported above.
    if (rc == 0 && c.code == 0) {
      EXPECT_EQ(value, c.value) << c.text << " / " << c.fmt;
    }
  }
}

TEST(NumberText, DefaultFormAndFormats) {
  struct Case {
    double value;
    const char* text;
  };
  // A fraction has no zero before its point, and binary noise is rounded away, so 0.1 + 0.2 gives
  // ".3". Large whole numbers such as 1e20 are written out in digits, while 1e40 and -1.5e-40 need
  // an exponent.
  const Case defaults[] = {
      {1250.5, "1250.5"},
      {0.5, ".5"},
      {-0.5, "-.5"},
      {10, "10"},
      {0, "0"},
      {0.1 + 0.2, ".3"},
      {123456789012.25, "123456789012.25"},
      {1e40, "1E+40"},
      {-1.5e-40, "-1.5E-40"},
      {0.001, ".001"},
      {1e20, "100000000000000000000"},
  };
  char buf[64];
  for (const Case& c : defaults) {
    formatNumber(c.value, buf, sizeof buf);
    EXPECT_STREQ(buf, c.text) << c.value;
  }
  struct Formatted {
    double value;
    const char* fmt;
    const char* text;
  };
  // The width includes a place for the sign: 5 under "99" takes three characters, and 123, which
  // does not fit, fills the same three with "#". A 0 in the format forces a digit where a 9 leaves
  // a blank, hence " 0.50" against "  .50". The dollar sign moves up to the first digit, and MI
  // puts the minus at the end.
  const Formatted formatted[] = {
      {1234.5, "9,999.99", " 1,234.50"},
      {5, "99", "  5"},
      {-5, "99", " -5"},
      {5, "FM99", "5"},
      {0.5, "0.99", " 0.50"},
      {0.5, "9.99", "  .50"},
      {123, "99", "###"},
      {-12.3, "99.9MI", "12.3-"},
      {7, "S99", " +7"},
      {42, "$999", "  $42"},
      {7, "009", " 007"},
      {1, "9X", "invalid"},
  };
  for (const Formatted& f : formatted) {
    int32_t n = formatNumberWith(f.value, f.fmt, buf, sizeof buf);
    EXPECT_EQ(n < 0 ? std::string("invalid") : std::string(buf), f.text) << f.fmt;
  }
}

TEST(NumberText, ParsesOracleNumbers) {
  struct Case {
    const char* text;
    bool ok;
    bool isInteger;
    double value;
  };
  // Whether a number is an integer depends on its value and not on its spelling: "5." and "1e3"
  // are integers. Blanks around the number are allowed, but an empty text, an exponent without
  // digits and a value too large for a double are refused.
  const Case cases[] = {
      {"12", true, true, 12},         {" -7 ", true, true, -7},   {"+3.50", true, false, 3.5},
      {".5", true, false, 0.5},       {"5.", true, true, 5},      {"1e3", true, true, 1000},
      {"1.5E-2", true, false, 0.015}, {"", false, false, 0},      {"1,5", false, false, 0},
      {"abc", false, false, 0},       {"1e", false, false, 0},    {"--1", false, false, 0},
      {".", false, false, 0},         {"1e999", false, false, 0},
  };
  for (const Case& c : cases) {
    ParsedNumber p;
    EXPECT_EQ(parseNumber(c.text, p), c.ok) << c.text;
    if (!c.ok)
      continue;
    EXPECT_EQ(p.isInteger, c.isInteger) << c.text;
    EXPECT_DOUBLE_EQ(p.real, c.value) << c.text;
  }
}

TEST(TypeInference, SelectListTypesAsDescribed) {
  TestCatalogue catalogue;
  SessionContext context;
  context.user = "SCOTT";
  CompiledStatement c;
  // Covers plain columns, literals, functions, aliases and an outer join in one list. The expected
  // table below follows the same order, so a new expression needs its row at the same position.
  SqlError e = compileQuery(
      "SELECT ename, empno, sal, hiredate, COUNT(*) OVER_ALL, ename || 'x', 'abc', 12, "
      "SYSDATE, UPPER(job), SUBSTR(ename, 1, 3), TO_CHAR(sal), NVL(comm, 0), d.dname, "
      "e.rowid, code, data, notes, qty, rate, sal * 2 \"Twice\", USER, LENGTH(ename), "
      "DECODE(e.deptno, 10, 'A', 'BB') "
      "FROM emp e, dept d, codes WHERE e.deptno = d.deptno(+) GROUP BY ename, empno, sal, "
      "hiredate, job, comm, dname, e.rowid, code, data, notes, qty, rate, e.deptno",
      catalogue, context, {}, c);
  ASSERT_FALSE(e) << e.text;
  struct Expected {
    const char* name;
    int16_t code;
    int32_t size;
    int16_t precision;
    int16_t scale;
    bool nullable;
  };
  // Unnamed expressions are named by their text in upper case without blanks, while a quoted alias
  // keeps its case. A concatenation adds its sizes, 10 + 1 = 11. SUBSTR keeps the size 10 of its
  // argument, and DECODE takes the longer result, 2. NVL with a constant can no longer be null but
  // keeps precision 7 and scale 2, whereas sal * 2 loses both.
  const Expected expected[] = {
      {"ENAME", 1, 10, 0, 0, true},
      {"EMPNO", 2, 22, 4, 0, false},
      {"SAL", 2, 22, 7, 2, true},
      {"HIREDATE", 12, 7, 0, 0, true},
      {"OVER_ALL", 2, 22, 0, 0, false},
      {"ENAME||'X'", 1, 11, 0, 0, true},
      {"'ABC'", 96, 3, 0, 0, false},
      {"12", 2, 22, 0, 0, false},
      {"SYSDATE", 12, 7, 0, 0, false},
      {"UPPER(JOB)", 1, 9, 0, 0, true},
      {"SUBSTR(ENAME,1,3)", 1, 10, 0, 0, true},
      {"TO_CHAR(SAL)", 1, 40, 0, 0, true},
      {"NVL(COMM,0)", 2, 22, 7, 2, false},
      {"DNAME", 1, 14, 0, 0, true},  // outer joined: may be NULL
      {"ROWID", 11, 6, 0, 0, false},
      {"CODE", 96, 5, 0, 0, true},
      {"DATA", 23, 4, 0, 0, true},
      {"NOTES", 8, 0, 0, 0, true},
      {"QTY", 2, 22, 38, 0, true},
      {"RATE", 2, 22, 126, -127, true},
      {"Twice", 2, 22, 0, 0, true},
      {"USER", 1, 30, 0, 0, false},
      {"LENGTH(ENAME)", 2, 22, 0, 0, true},
      {"DECODE(E.DEPTNO,10,'A','BB')", 1, 2, 0, 0, true},
  };
  // Fatal, because the loop indexes expected by the position in c.columns and would otherwise read
  // past its end.
  ASSERT_EQ(c.columns.size(), std::size(expected));
  for (size_t i = 0; i < c.columns.size(); ++i) {
    const ResultColumn& r = c.columns[i];
    const Expected& x = expected[i];
    EXPECT_EQ(r.name, x.name);
    EXPECT_EQ(r.type.code, x.code) << x.name;
    EXPECT_EQ(r.type.size, x.size) << x.name;
    EXPECT_EQ(r.type.precision, x.precision) << x.name;
    EXPECT_EQ(r.type.scale, x.scale) << x.name;
    EXPECT_EQ(r.type.nullable, x.nullable) << x.name;
  }
}

}  // namespace
}  // namespace ociw32::sql::testing
