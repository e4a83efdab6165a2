// Date texts in the session's format and the delivery of texts into host fields: what a
// text must look like to be read, and that a delivery never reaches past its field.
#include <gtest/gtest.h>

#include <algorithm>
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

bool sameFields(const DateFields& a, const DateFields& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

// Texts in and near the session's form: the form itself over dates of every kind, each byte
// of it replaced by characters that are near a digit or a separator, every length it can be
// cut to, and a character after it.
std::vector<std::string> textsNearTheSessionForm() {
  const char* forms[] = {"1998/01/19 10:20:30", "0000/00/00 00:00:00", "9999/12/31 23:59:59",
                         "1582/10/15 00:00:00", "2000/02/29 12:00:00", "1900/02/29 99:99:99",
                         "0001/13/32 24:60:60"};
  const char replacements[] = {'0', '9', '/', ':',  ' ',    '\t',   '.',   ';',
                               '+', '-', 'a', '\0', '\x7f', '\xb0', '\xff'};
  std::vector<std::string> texts;
  for (const char* form : forms) {
    std::string text(form);
    for (std::size_t length = 0; length <= text.size(); ++length)
      texts.push_back(text.substr(0, length));
    for (std::size_t at = 0; at < text.size(); ++at) {
      for (char c : replacements) {
        std::string changed = text;
        changed[at] = c;
        texts.push_back(changed);
        texts.push_back(changed.substr(0, 10));
      }
    }
    for (char c : replacements) {
      texts.push_back(text + c);
      texts.push_back(text.substr(0, 10) + c + text.substr(11));
      texts.push_back(text.substr(0, 10) + c);
    }
  }
  return texts;
}

// The session's form is read at fixed places; the scan must make the same of every text.
TEST(ValueTextTest, SessionFormAgreesWithTheScan) {
  int read = 0;
  for (const std::string& text : textsNearTheSessionForm()) {
    for (bool withTime : {false, true}) {
      DateFields fixed, scanned;
      bool inForm = parseSessionForm(text.data(), text.size(), withTime, fixed);
      bool matched = scanDateText(text.data(), text.size(), withTime, scanned);
      DateFields parsed;
      EXPECT_EQ(parseDateText(text.data(), text.size(), withTime, parsed), matched) << text;
      if (matched) {
        EXPECT_TRUE(sameFields(parsed, scanned)) << text;
      }
      if (!inForm)
        continue;
      ++read;
      EXPECT_TRUE(matched) << text;
      EXPECT_TRUE(sameFields(fixed, scanned)) << text << (withTime ? " with time" : "");
    }
  }
  EXPECT_GT(read, 100);  // the form was read at fixed places, not only scanned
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

// Every length of text into every width around it: the copy is made in moves of a fixed size
// for short texts, which must write exactly the text's bytes and its terminator.
TEST(ValueTextTest, DeliveryOfEveryLength) {
  std::string source;
  for (int i = 0; i < 48; ++i)
    source += static_cast<char>(i % 5 == 4 ? ' ' : 'a' + i % 26);
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t width = 1; width <= 42; ++width) {
      for (bool trim : {false, true}) {
        std::vector<char> buffer(width + 8, '#');
        deliverText(buffer.data() + 4, width, source.data(), length, trim, 1);
        std::string expected = source.substr(0, std::min(length, width - 1));
        while (trim && !expected.empty() && expected.back() == ' ')
          expected.pop_back();
        SCOPED_TRACE(std::to_string(length) + " into " + std::to_string(width));
        EXPECT_EQ(std::string(buffer.data() + 4), expected);
        for (std::size_t i = 0; i < 4; ++i) {
          EXPECT_EQ(buffer[i], '#');
          EXPECT_EQ(buffer[width + 4 + i], '#');
        }
        // Blanks trimmed are cleared up to the end of the text copied.
        for (std::size_t i = expected.size(); i < std::min(length, width - 1); ++i)
          EXPECT_EQ(buffer[4 + i], '\0');
      }
    }
  }
}

}  // namespace
}  // namespace xo
