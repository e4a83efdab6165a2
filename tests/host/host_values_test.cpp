// Host values: the calendar of day numbers, display texts, and natural values written into
// the host's representation.
#include <gtest/gtest.h>

#include <cstring>

#include "host_values.h"

namespace xo::runner {
namespace {

// Each pair is checked in both directions, so an error in one conversion cannot be hidden by the
// same error in the other.
TEST(Calendar, DayNumbersOfKnownDates) {
  struct Case {
    CivilDate date;
    int32_t day;
  };
  // The numbers are one below the astronomical Julian Day Number, which is 2451545 for 1 January
  // 2000. 4 and 15 October 1582 are neighbours, 2299159 and 2299160, because the calendar change
  // skipped the ten days between. 29 February 1500 exists since it falls under the Julian rule.
  const Case cases[] = {
      {{2000, 1, 1}, 2451544},  {{1998, 1, 19}, 2450832},  {{1970, 1, 1}, 2440587},
      {{1981, 1, 1}, 2444605},  {{1981, 12, 31}, 2444969}, {{1582, 10, 15}, 2299160},
      {{1582, 10, 4}, 2299159}, {{1500, 2, 29}, 2268991},  {{1, 1, 1}, 1721423},
      {{2024, 2, 29}, 2460369},
  };
  for (const Case& c : cases) {
    auto day = dayNumberFromDate(c.date);
    ASSERT_TRUE(day) << c.date.year << "-" << c.date.month << "-" << c.date.day;
    EXPECT_EQ(*day, c.day) << c.date.year << "-" << c.date.month << "-" << c.date.day;
    auto back = dateFromDayNumber(c.day);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->year, c.date.year);
    EXPECT_EQ(back->month, c.date.month);
    EXPECT_EQ(back->day, c.date.day);
  }
}

TEST(Calendar, DatesThatDoNotExist) {
  // 1900 is no leap year under the Gregorian rule, as a century must divide by 400. The others go
  // past a month's or year's end, or use zero for a year or day.
  for (CivilDate d : {CivilDate{1900, 2, 29}, CivilDate{2023, 2, 29}, CivilDate{2000, 13, 1},
                      CivilDate{2000, 4, 31}, CivilDate{0, 1, 1}, CivilDate{2000, 1, 0}})
    EXPECT_FALSE(dayNumberFromDate(d)) << d.year << "-" << d.month << "-" << d.day;
  EXPECT_FALSE(dateFromDayNumber(-1));
  EXPECT_EQ(formatDate(-1), "");
}

TEST(Calendar, EveryDayRoundTripsAcrossTheReform) {
  // Covers 60 days before the change and 140 from it on. Two numbers sharing a date, or a number
  // landing on a skipped date, would break the round trip.
  for (int32_t day = 2299100; day < 2299300; ++day) {
    auto date = dateFromDayNumber(day);
    ASSERT_TRUE(date);
    // A refused date gives 0, which lies outside the loop's range, so it fails the comparison
    // without dereferencing an empty result.
    EXPECT_EQ(dayNumberFromDate(*date).value_or(0), day);
  }
}

TEST(Display, Values) {
  // The returned vector is a temporary that lives to the end of the full expression, long enough
  // for decodeValue to read through data().
  auto bytes = [](auto v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
  };
  EXPECT_EQ(decodeValue(2, bytes(int16_t{-7}).data(), 0), Cell::integer("-7"));
  EXPECT_EQ(decodeValue(4, bytes(int32_t{7369}).data(), 0), Cell::integer("7369"));
  // Type 6 holds hundredths: 12345.0 with two decimals is 123.45. With 2, trailing zeros stay, as
  // in 800.00; with 127, 50.0 gives 0.5 and not 0.50.
  EXPECT_EQ(decodeValue(6, bytes(12345.0).data(), 2), Cell::decimal("123.45"));
  EXPECT_EQ(decodeValue(6, bytes(80000.0).data(), 2), Cell::decimal("800.00"));
  EXPECT_EQ(decodeValue(6, bytes(-1.0).data(), 127), Cell::decimal("-0.01"));
  EXPECT_EQ(decodeValue(6, bytes(50.0).data(), 127), Cell::decimal("0.5"));
  EXPECT_EQ(decodeValue(9, bytes(int32_t{2444605}).data(), 0), Cell::textual("1981-01-01"));
  // Day number first, then seconds since midnight: 49500 = 13 * 3600 + 45 * 60, which is 13:45:00.
  int32_t dt[2] = {2451544, 49500};
  EXPECT_EQ(decodeValue(15, reinterpret_cast<const uint8_t*>(dt), 0),
            Cell::textual("2000-01-01 13:45:00"));
  EXPECT_EQ(decodeValue(11, reinterpret_cast<const uint8_t*>("SMITH"), 0), Cell::textual("SMITH"));
  // A type that is not decoded gives a null cell, not an error.
  EXPECT_EQ(decodeValue(3, bytes(int32_t{1}).data(), 0), Cell::null());
}

struct EncodeCase {
  const char* name;
  uint16_t fieldType;
  // Changes the result for the same field type: with 11, type 1 keeps the text and type 12
  // rewrites it as a date and time.
  int16_t oracleType;
  NaturalValue value;
  std::vector<uint8_t> expected;  // empty: refused
  const char* error;
};

// Takes the bytes lowest first and does not reorder them: 7369 is 0x1CC9, so it is written c9, 1c,
// 0, 0.
std::vector<uint8_t> le(std::initializer_list<int> bytes) {
  std::vector<uint8_t> v;
  for (int b : bytes)
    v.push_back(static_cast<uint8_t>(b));
  return v;
}

// Leaves kind unset, so it relies on a new NaturalValue being a text.
NaturalValue text(const char* t, bool raw = false) {
  NaturalValue v;
  v.text = t;
  v.raw = raw;
  return v;
}
NaturalValue whole(int64_t n) {
  NaturalValue v;
  v.kind = NaturalValue::Kind::Integer;
  v.integer = n;
  return v;
}
NaturalValue real(double d) {
  NaturalValue v;
  v.kind = NaturalValue::Kind::Real;
  v.real = d;
  return v;
}

std::vector<uint8_t> asBytes(double d) {
  std::vector<uint8_t> b(8);
  std::memcpy(b.data(), &d, 8);
  return b;
}

// The closing zero is part of the encoded value, so a missing one fails the comparison.
std::vector<uint8_t> asText(const std::string& s) {
  std::vector<uint8_t> b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

TEST(Encode, NaturalValuesForEachFieldType) {
  const EncodeCase cases[] = {
      {"int16", 2, 2, whole(-2), le({0xfe, 0xff}), ""},
      {"int16 out of range", 2, 2, whole(40000), {}, "out of range"},
      {"int32", 4, 2, whole(7369), le({0xc9, 0x1c, 0, 0}), ""},
      {"int32 from a fraction", 4, 2, real(1.5), {}, "whole number"},
      {"int32 from text", 4, 2, text("10"), {}, "whole number"},
      {"number in hundredths", 6, 2, real(12.34), asBytes(1234.0), ""},
      {"number from a whole", 6, 2, whole(800), asBytes(80000.0), ""},
      {"date", 9, 12, text("1981-01-01"), le({0x3d, 0x4d, 0x25, 0}), ""},
      {"date with a time", 9, 12, text("1981-01-01 10:00"), {}, "YYYY-MM-DD"},
      {"date that does not exist", 9, 12, text("1981-02-29"), {}, "YYYY-MM-DD"},
      {"date-time", 15, 12, text("1981-01-01 13:45:00"),
       le({0x3d, 0x4d, 0x25, 0, 0x5c, 0xc1, 0, 0}), ""},
      {"text", 11, 1, text("O'Brien"), asText("O'Brien"), ""},
      {"DATE as text is compared as a date", 11, 12, text("1981-01-01"),
       asText("1981/01/01 00:00:00.00"), ""},
      {"a pattern stays as written", 11, 12, text("QUILLON_LIKE1981-01-01", true),
       asText("QUILLON_LIKE1981-01-01"), ""},
      {"memo", 13, 8, text("x"), {}, "memo field"},
  };
  // An empty expected list stands for a refusal, so a case cannot ask for an empty encoding.
  for (const EncodeCase& c : cases) {
    std::string error;
    auto got = encodeValue(c.fieldType, c.oracleType, c.value, error);
    if (c.expected.empty()) {
      EXPECT_FALSE(got) << c.name;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    } else {
      // A failure here ends the whole test, and the cases after it are not run.
      ASSERT_TRUE(got) << c.name << ": " << error;
      EXPECT_EQ(got->bytes, c.expected) << c.name;
    }
  }
}

// The type codes differ from those of encodeValue: 2 accepts 12.5 here, and 11 is a date and time,
// not a text.
TEST(Encode, ParameterTexts) {
  std::string error;
  EXPECT_EQ(parameterText(4, whole(-5), error).value_or("?"), "-5");
  EXPECT_EQ(parameterText(2, real(12.5), error).value_or("?"), "12.5");
  // A date without a time is taken as midnight, and milliseconds are written in either case.
  EXPECT_EQ(parameterText(11, text("1998-01-19"), error).value_or("?"), "1998-01-19 00:00:00.000");
  EXPECT_EQ(parameterText(11, text("1999-12-31 23:59:59"), error).value_or("?"),
            "1999-12-31 23:59:59.000");
  EXPECT_EQ(parameterText(12, text("SALES"), error).value_or("?"), "SALES");
  // An empty text is refused, not passed on as an empty parameter.
  EXPECT_FALSE(parameterText(12, text(""), error));
  EXPECT_FALSE(parameterText(0, whole(1), error));
}

TEST(Display, AnsiBecomesUtf8) {
  EXPECT_EQ(ansiToUtf8("M\xfcller"), "M\xc3\xbcller");
}

}  // namespace
}  // namespace xo::runner
