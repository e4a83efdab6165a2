// Date slots read at fixed places against the general reading (the text up to its
// terminator, scanDateText, DateToDayNumber, SecondsOfDay): every text of the session's form
// with a year of four digits, a month of 00 to 13 and a day of 00 to 32, runs of days across
// the change of calendar, leap and century years and the ends of the range, texts near the
// session's form, slots of every size around the form's and bytes after the terminator that
// look like a date's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "reading/calendar.h"
#include "reading/value_readers.h"
#include "reading/value_text.h"

namespace xo {
namespace {

struct Reading {
  bool present = false;
  int32_t day = 0;
  int32_t seconds = 0;
  bool operator==(const Reading& other) const {
    return present == other.present && day == other.day && seconds == other.seconds;
  }
};

// The scan alone, character by character, as any text is read.
Reading general(const uint8_t* slot, uint32_t size, bool withTime) {
  DateFields fields;
  Reading r;
  if (!scanDateText(reinterpret_cast<const char*>(slot), slotTextLength(slot, size), withTime,
                    fields))
    return r;
  r.present = true;
  r.day = DateToDayNumber(fields.year, fields.month, fields.day);
  r.seconds = withTime ? SecondsOfDay(fields.hour, fields.minute, fields.second) : 0;
  return r;
}

std::string form(int year, int month, int day, int seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", year, month, day,
                seconds / 3600 % 100, seconds / 60 % 60, seconds % 60);
  return text;
}

std::vector<std::string> dateTexts() {
  std::vector<std::string> texts;
  // Runs of every day, in the form the server sends.
  const int runs[][2] = {{1582, 9}, {1582, 10}, {1582, 11}, {1583, 1},  {1599, 12}, {1600, 2},
                         {1700, 2}, {1899, 12}, {1900, 2},  {1999, 12}, {2000, 2},  {2023, 12},
                         {2024, 2}, {2100, 2},  {0, 1},     {0, 2},     {1, 1},     {9999, 12}};
  int seconds = 0;
  for (const auto& run : runs) {
    for (int day = 1; day <= 31; ++day) {
      int year = run[0], month = run[1];
      if (DateToDayNumber(static_cast<int16_t>(year), static_cast<uint16_t>(month),
                          static_cast<uint16_t>(day)) < 0)
        continue;
      seconds = (seconds + 7919) % 86400;
      texts.push_back(form(year, month, day, seconds));
    }
  }
  // Every day a month's digits can name, in months that exist and months that do not.
  for (int year : {1582, 1600, 1900, 2000, 2001, 2004}) {
    for (int month : {0, 1, 2, 4, 10, 12, 13, 99}) {
      for (int day = 0; day <= 99; ++day)
        texts.push_back(form(year, month, day, (day * 3607) % 86400));
    }
  }
  // Times out of range, and texts near the form after a date of the same month.
  const char* odd[] = {"2000/01/05 24:00:00",
                       "2000/01/05 99:99:99",
                       "2000/01/05",
                       "2000/01/05 10:20",
                       "2000/01/051",
                       "2000/01/05 10:20:301",
                       "2000/01/05  10:20:30",
                       "2000/01/05\t10:20:30",
                       "2000/01/0a 10:20:30",
                       "2000/01/5 10:20:30",
                       "2000/01/ 5 10:20:30",
                       "2000/01/-5 10:20:30",
                       "2000/01/05 1:20:30",
                       "2000/01/05 10-20-30",
                       "2000/01/05T10:20:30",
                       "2000/01/05 10:20:3",
                       "2000/01/05 10:20:3x",
                       "2000/01/",
                       "2000/01",
                       "",
                       "02000/01/05 10:20:30",
                       "+2000/01/05 10:20:30",
                       "2000/1/05 10:20:30",
                       "2000-01-05 10:20:30",
                       "2000/01/05 10:20:30 ",
                       "2000/01/05 10:20:30x",
                       "2000/01/00 00:00:00",
                       "2000/01/31 23:59:59",
                       "2000/01/32 00:00:00"};
  for (const char* text : odd) {
    texts.push_back("2000/01/04 01:02:03");
    texts.push_back(text);
  }
  return texts;
}

// A slot of `size` bytes holding `text` and its terminator (when there is room), the rest
// `fill`: what a fetch leaves of a longer value read before.
std::vector<uint8_t> slotOf(const std::string& text, uint32_t size, char fill) {
  std::vector<uint8_t> slot(size, static_cast<uint8_t>(fill));
  std::memcpy(slot.data(), text.data(), std::min<std::size_t>(text.size(), size));
  if (text.size() < size)
    slot[text.size()] = 0;
  return slot;
}

TEST(DateSlotTest, FixedPlacesAgreeWithTheGeneralReading) {
  std::vector<std::string> texts = dateTexts();
  for (uint32_t size : {23u, 21u, 20u, 19u, 11u, 10u, 1u}) {
    for (char fill : {'\0', '7', ' '}) {
      for (bool withTime : {false, true}) {
        for (const std::string& text : texts) {
          std::vector<uint8_t> slot = slotOf(text, size, fill);
          Reading expected = general(slot.data(), size, withTime);
          Reading got;
          got.present = readDateSlot(slot.data(), size, withTime, &got.day, &got.seconds);
          if (!withTime)
            got.seconds = 0;
          ASSERT_EQ(got, expected)
              << "'" << text << "' in " << size << " bytes" << (withTime ? " with time" : "")
              << ": got " << got.present << " " << got.day << " " << got.seconds << ", expected "
              << expected.present << " " << expected.day << " " << expected.seconds;
        }
      }
    }
  }
}

// Every text of the session's form a server can send and its neighbours: years 0000 to 9999,
// months 00 to 13, days 00 to 32, in a slot of the usual size, with and without their time,
// and through the plan's inline reading (sessionFormDay).
TEST(DateSlotTest, EveryDateOfTheFormAgreesWithTheGeneralReading) {
  char text[24];
  std::vector<uint8_t> slot(23, 0);
  for (int year = 0; year <= 9999; ++year) {
    for (int month = 0; month <= 13; ++month) {
      for (int day = 0; day <= 32; ++day) {
        const int seconds = (year * 7 + month * 31 + day * 3607) % 86400;
        std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", year, month, day,
                      seconds / 3600, seconds / 60 % 60, seconds % 60);
        std::memcpy(slot.data(), text, 20);
        for (bool withTime : {false, true}) {
          Reading expected = general(slot.data(), 23, withTime);
          Reading got;
          got.present = readDateSlot(slot.data(), 23, withTime, &got.day, &got.seconds);
          if (!withTime)
            got.seconds = 0;
          ASSERT_TRUE(got == expected && expected.present)
              << text << (withTime ? " with time" : "");
        }
        int32_t inlineDay = 0;
        ASSERT_TRUE(sessionFormDay(text, inlineDay)) << text;
        ASSERT_EQ(inlineDay, general(slot.data(), 23, false).day) << text;
      }
    }
  }
}

}  // namespace
}  // namespace xo

namespace xo {
namespace {

// The inline length of a short slot's text against the memchr one: every slot size from 0
// to 40, the terminator at every place or none, other zero bytes after it, and slots that
// start at every alignment inside a larger buffer whose bytes around the slot are zero (a
// read outside the slot would find them).
TEST(DateSlotTest, ShortTextLengthAgreesWithTheSlotScan) {
  std::vector<uint8_t> buffer(64 + 16);
  for (std::size_t size = 0; size <= 40; ++size) {
    for (std::size_t align = 0; align < 8; ++align) {
      for (std::size_t end = 0; end <= size; ++end) {  // end == size: no terminator
        std::fill(buffer.begin(), buffer.end(), 0);
        uint8_t* slot = buffer.data() + 8 + align;
        for (std::size_t i = 0; i < size; ++i)
          slot[i] = static_cast<uint8_t>(i == end ? 0 : 1 + (i * 37 + size) % 255);
        if (end + 2 < size)
          slot[end + 2] = 0;  // a second zero after the terminator
        SCOPED_TRACE("size " + std::to_string(size) + ", terminator at " + std::to_string(end) +
                     ", alignment " + std::to_string(align));
        ASSERT_EQ(shortTextLength(slot, size), slotTextLength(slot, size));
      }
    }
  }
}

}  // namespace
}  // namespace xo
