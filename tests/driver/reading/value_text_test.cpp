// Date texts in the session's format and the delivery of texts into host fields: what a
// text must look like to be read, and that a delivery never reaches past its field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "reading/value_text.h"

namespace xo {
namespace {

struct ParseCase {
  const char* text;
  bool withTime;
  bool matches;
  DateFields fields;
};

TEST(ValueTextTest, DateTexts) {
  const ParseCase cases[] = {
      {"1998/01/19 10:20:30", true, true, {1998, 1, 19, 10, 20, 30}},
      {"1998/01/19 10:20:30", false, true, {1998, 1, 19, 0, 0, 0}},
      {"2000/01/01 00:00:00", true, true, {2000, 1, 1, 0, 0, 0}},
      {"-4712/01/01 00:00:00", true, true, {-4712, 1, 1, 0, 0, 0}},
      {"  0044/3/15", false, true, {44, 3, 15, 0, 0, 0}},
      {"1998/01/19", true, false, {}},  // no time for a date-time
      {"1998/01/19 10:20", true, false, {}},
      {"19-JAN-98", false, false, {}},  // another session date format
      {"1998-01-19 10:20:30", false, false, {}},
      {"1998 /01/19", false, false, {}},  // "/" must follow the number
      {"", false, false, {}},
      {"/01/19", false, false, {}},
      {"70000/1/1", false, true, {4464, 1, 1, 0, 0, 0}},  // cut to 16 bits
      // Near the session's own form: the numbers run on, or the time is in another form.
      {"1998/01/190", false, true, {1998, 1, 190, 0, 0, 0}},
      {"19980/01/19 10:20:30", true, true, {19980, 1, 19, 10, 20, 30}},
      {"1998/01/19 10:20:300", true, true, {1998, 1, 19, 10, 20, 300}},
      {"1998/01/19  10:20:30", true, true, {1998, 1, 19, 10, 20, 30}},
      {"1998/01/19 10:20", false, true, {1998, 1, 19, 0, 0, 0}},
  };
  for (const ParseCase& c : cases) {
    DateFields fields;
    bool matched = parseDateText(c.text, std::strlen(c.text), c.withTime, fields);
    EXPECT_EQ(matched, c.matches) << c.text;
    if (!matched || !c.matches)
      continue;
    EXPECT_EQ(fields.year, c.fields.year) << c.text;
    EXPECT_EQ(fields.month, c.fields.month) << c.text;
    EXPECT_EQ(fields.day, c.fields.day) << c.text;
    EXPECT_EQ(fields.hour, c.fields.hour) << c.text;
    EXPECT_EQ(fields.minute, c.fields.minute) << c.text;
    EXPECT_EQ(fields.second, c.fields.second) << c.text;
  }
}

TEST(ValueTextTest, ScanStopsAtTheGivenLength) {
  const char text[] = "1998/01/19 10:20:30";
  DateFields fields;
  EXPECT_FALSE(parseDateText(text, 8, false, fields));  // "1998/01/" without the day
  EXPECT_TRUE(parseDateText(text, 10, false, fields));
  EXPECT_EQ(fields.day, 19);
}

struct DeliveryCase {
  const char* text;
  std::size_t width;
  bool trim;
  int16_t oracleType;
  const char* expected;
};

TEST(ValueTextTest, Delivery) {
  const DeliveryCase cases[] = {
      {"ab   ", 6, true, 96, "ab"},
      {"ab   ", 6, false, 96, "ab   "},  // a procedure's text keeps its blanks
      {"     ", 6, true, 1, ""},
      {"a\tb \t ", 8, true, 1, "a\tb \t"},  // only blanks are removed
      {"1998/01/19 10:20:30", 23, true, 12, "1998/01/19 10:20:30.00"},
      {"1998/01/19 10:20:30", 21, true, 12, "1998/01/19 10:20:30."},  // cut at the field
      {"1998/01/19 10:20:30", 20, true, 12, "1998/01/19 10:20:30"},
      {"abcdef", 4, true, 1, "abc"},
      {"", 1, true, 12, ""},
  };
  for (const DeliveryCase& c : cases) {
    // The field is exactly `width` bytes, followed by a guard the delivery must not touch.
    std::vector<char> buffer(c.width + 4, '#');
    deliverText(buffer.data(), c.width, c.text, std::strlen(c.text), c.trim, c.oracleType);
    EXPECT_STREQ(buffer.data(), c.expected) << c.text << " in " << c.width;
    for (std::size_t i = c.width; i < buffer.size(); ++i)
      EXPECT_EQ(buffer[i], '#') << c.text << " wrote past its field";
  }
  char untouched = '#';
  deliverText(&untouched, 0, "abc", 3, true, 1);
  EXPECT_EQ(untouched, '#');
}

}  // namespace
}  // namespace xo
