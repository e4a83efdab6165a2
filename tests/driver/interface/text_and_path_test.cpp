// The decimal conversion of string-table numbers, the language module's file name and the
// wait cursor guard.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interface/language_module.h"
#include "interface/resource_text.h"
#include "interface/wait_cursor.h"

namespace {

TEST(ParseDecimal, ReadsLikeStrtolInTheCLocale) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Leading blanks and one sign are taken, and reading stops at the first character that is no
  // digit, so " - 4" gives 0 because of the blank after the sign. Values beyond 32 bits stop at
  // the nearest limit.
  const Case cases[] = {
      {"8", 8},
      {"  11", 11},
      {"\t-3", -3},
      {"+7x", 7},
      {"10 Join", 10},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {" - 4", 0},
      {"0012", 12},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xo::parseDecimal(c.text), c.value) << '"' << c.text << '"';
  }
  EXPECT_EQ(xo::parseDecimal(nullptr), 0);
}

TEST(LanguageModulePath, TakesDriveAndDirectoryOfTheDriverAndTwoCharactersOfTheSetting) {
  struct Case {
    const char* ownPath;
    const char* setting;
    const char* expected;
  };
  // The part up to the last separator, or up to the drive's colon, is kept. A setting of one
  // character gives a shorter name, and the extension is .dll even beside an .so.
  const Case cases[] = {
      {"C:\\WIN\\SYSTEM\\xodrv32.dll", "ENU", "C:\\WIN\\SYSTEM\\Q4R8N2EN.dll"},
      {"C:\\WIN\\SYSTEM\\xodrv32.dll", "DEU", "C:\\WIN\\SYSTEM\\Q4R8N2DE.dll"},
      {"/opt/qln/lib/xodrv32.so", "DEU", "/opt/qln/lib/Q4R8N2DE.dll"},
      {"C:xodrv32.dll", "FRA", "C:Q4R8N2FR.dll"},
      {"xodrv32.dll", "ITA", "Q4R8N2IT.dll"},
      {"D:\\x\\xodrv32.dll", "D", "D:\\x\\Q4R8N2D.dll"},
  };
  for (const Case& c : cases) {
    char path[771];
    ASSERT_TRUE(xo::languageModulePath(c.ownPath, c.setting, path, sizeof path)) << c.ownPath;
    EXPECT_STREQ(path, c.expected);
  }
}

TEST(LanguageModulePath, RefusesANameThatDoesNotFitRatherThanCuttingIt) {
  // The directory has 3 + 750 + 1 = 754 characters and the file name 12, so the path needs 767
  // bytes with its terminator. A size of 766 is one byte short.
  std::string directory = "C:\\" + std::string(750, 'd') + "\\";
  std::string own = directory + "xodrv32.dll";
  char path[771];
  std::memset(path, 'Z', sizeof path);
  EXPECT_TRUE(xo::languageModulePath(own.c_str(), "DE", path, 771));  // 766 characters
  EXPECT_FALSE(xo::languageModulePath(own.c_str(), "DE", path, 766));
  // The accepted call before left a 'C' here, so the terminator can only come from the refused
  // one.
  EXPECT_EQ(path[0], '\0') << "a refused path is left empty";
}

TEST(WaitCursor, RestoresTheCursorItReplacedOnEveryWayOut) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  // With equal handles the checks below would pass without a guard.
  ASSERT_NE(arrow, wait);
  SetCursor(arrow);
  auto work = [&](bool earlyReturn) {
    xo::WaitCursor guard;
    EXPECT_EQ(GetCursor(), wait);
    if (earlyReturn)
      return 1;
    return 0;
  };
  work(true);
  EXPECT_EQ(GetCursor(), arrow);
  work(false);
  EXPECT_EQ(GetCursor(), arrow);
}

}  // namespace
