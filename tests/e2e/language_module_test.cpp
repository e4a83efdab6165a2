// The language module: which module the driver takes its texts, dialogs and bitmaps from for
// each language setting and set of installed files, and which entry point releases it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "driver_fixture.h"

namespace {

using xo::e2e::builtModule;
using xo::e2e::DriverFixture;
using xo::e2e::loadName;
using xo::e2e::moduleFileName;

class LanguageModuleTest : public DriverFixture {
 protected:
  // The module the driver answers for its bitmaps.
  HMODULE bitmapModule() {
    // The query is more than a lookup: in a driver that has not been started it can load the
    // language module, which then stays loaded until the bitmap is released.
    HMODULE module = nullptr;
    const char* stem = nullptr;
    EXPECT_EQ(api().SQLFetchDatabasebitmap(&module, &stem, nullptr), ResultOk);
    return module;
  }
  // Queries again to get a handle and then releases it once. Tests that have already called
  // bitmapModule expect this one release to be enough, so the driver must not count queries.
  void freeBitmap() {
    HMODULE module = bitmapModule();
    EXPECT_EQ(api().SQLFreeDatabasebitmap(&module, nullptr), ResultOk);
    EXPECT_EQ(module, nullptr);
  }
  // GetModuleHandleA adds no reference, so asking does not keep a module loaded. The full path
  // tells apart copies with the same file name in different folders.
  static bool isLoaded(const std::filesystem::path& path) {
    return GetModuleHandleA(loadName(path).c_str()) != nullptr;
  }
  std::string captionOfFirstJoin() {
    JoinOption* options[16] = {};
    uint16_t count = 0;
    EXPECT_EQ(api().SQLFetchJoinOptionInfo(options, nullptr, &count, nullptr), ResultOk);
    // The text is copied into a string before the release below, because the options no longer
    // belong to the caller afterwards. An empty list gives "".
    std::string caption = count > 0 && options[0] != nullptr ? options[0]->caption : "";
    api().SQLFreeJoinOptionInfo(options, count, nullptr);
    return caption;
  }
  std::filesystem::path installGerman(const std::string& relative) {
    return install(builtModule("Q4R8N2DE"), relative);
  }
};

TEST_F(LanguageModuleTest, ResolvesTheModuleNamedByTheSettingBesideTheDriverOnly) {
  struct Installed {
    std::string source;  // "german", "wrong", "none"
    std::string relative;
  };
  struct Case {
    const char* what;
    std::optional<std::string> setting;
    std::vector<Installed> files;
    std::string expected;  // relative path of the module used; "" for the driver's own
  };
  const std::string de = moduleFileName("Q4R8N2DE");
  // The file name is "Q4R8N2" plus at most the first two characters of the setting: DEU leads to
  // Q4R8N2DE, WVX to Q4R8N2WV and D to Q4R8N2D. The one-character row also installs Q4R8N2DE, to
  // show that the shorter name is not completed to it.
  const Case cases[] = {
      {"no win.ini", std::nullopt, {{"german", "driver/" + de}}, ""},
      {"empty setting", std::string(""), {{"german", "driver/" + de}}, ""},
      {"DEU beside the driver", std::string("DEU"), {{"german", "driver/" + de}}, "driver/" + de},
      {"DEU in another folder only",
       std::string("DEU"),
       {{"german", "elsewhere/" + de}, {"german", de}},
       ""},
      {"no library for the setting", std::string("FRA"), {{"german", "driver/" + de}}, ""},
      {"another resource version",
       std::string("WVX"),
       {{"wrong", "driver/" + moduleFileName("Q4R8N2WV")}},
       ""},
      {"no GetResDllVersion",
       std::string("NVX"),
       {{"none", "driver/" + moduleFileName("Q4R8N2NV")}},
       ""},
      {"one-character setting",
       std::string("D"),
       {{"german", "driver/" + moduleFileName("Q4R8N2D")}, {"german", "driver/" + de}},
       "driver/" + moduleFileName("Q4R8N2D")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a new folder, and the setting and files must be in place before the driver
    // is opened and started, since start-up chooses the module.
    newRound();
    setLanguage(c.setting);
    std::vector<std::filesystem::path> installed;
    for (const Installed& file : c.files) {
      std::filesystem::path source = file.source == "german"  ? builtModule("Q4R8N2DE")
                                     : file.source == "wrong" ? XO_LANG_WRONG_VERSION
                                                              : XO_LANG_NO_VERSION;
      installed.push_back(install(source, file.relative));
    }
    openDriver();
    ASSERT_EQ(api().SQLInitPhysicalDatabase(nullptr), ResultOk);
    HMODULE used = bitmapModule();
    if (c.expected.empty()) {
      EXPECT_EQ(used, driverHandle());
      EXPECT_STREQ(captionOfFirstJoin().c_str(), "=         Equal Join");
    } else {
      // Looks the module up by its full path, so a module of the same name from another folder
      // would not satisfy the comparison.
      EXPECT_EQ(used, GetModuleHandleA(loadName(folder() / c.expected).c_str()));
      EXPECT_NE(used, driverHandle());
      EXPECT_STREQ(captionOfFirstJoin().c_str(), "=         Gleich-Verkn\xFCpfung");
    }
    for (const std::filesystem::path& file : installed) {
      // For an empty expected path the right side is the folder itself, which equals no installed
      // file, so every file must then be unloaded. This covers modules that were loaded and
      // rejected.
      if (file != folder() / c.expected) {
        EXPECT_FALSE(isLoaded(file)) << file << " stays loaded";
      }
    }
    EXPECT_EQ(api().SQLTermPhysicalDatabase(nullptr), ResultOk);
    closeDriver();
    // After shut-down and closing, the module that was used must be gone too, or it would leak
    // into later cases.
    for (const std::filesystem::path& file : installed) {
      EXPECT_FALSE(isLoaded(file)) << file;
    }
  }
}

TEST_F(LanguageModuleTest, LoadsUnderAnErrorModeWithoutSystemBoxesAndRestoresTheModeAfter) {
  setLanguage("WVX");
  install(XO_LANG_WRONG_VERSION, "driver/" + moduleFileName("Q4R8N2WV"));
  openDriver();
  // Clears the variable before start-up, so a value found later can only come from the module
  // loaded in this test.
  xo::test::ScopedEnv noted("XO_TEST_LANG_LOAD_ERROR_MODE", std::nullopt);
  // Sets a flag that the driver's own mode does not contain. This makes a missing restore visible,
  // and also a driver that merely adds its flags to the caller's.
  UINT before = SetErrorMode(SEM_NOGPFAULTERRORBOX);
  ASSERT_EQ(api().SQLInitPhysicalDatabase(nullptr), ResultOk);
  EXPECT_EQ(GetErrorMode(), static_cast<UINT>(SEM_NOGPFAULTERRORBOX));
  SetErrorMode(before);
  const char* mode = std::getenv("XO_TEST_LANG_LOAD_ERROR_MODE");
  ASSERT_NE(mode, nullptr) << "the module was not loaded";
  // The module notes the mode in decimal. The two flags are 0x0001 and 0x8000, so the text must be
  // 32769; with the caller's flag 0x0002 kept it would be 32771.
  EXPECT_EQ(std::strtoul(mode, nullptr, 10),
            static_cast<unsigned long>(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX));
  api().SQLTermPhysicalDatabase(nullptr);
}

TEST_F(LanguageModuleTest, StartUpOwnsWhatItLoadedAndTheBitmapQueryOwnsWhatItLoaded) {
  setLanguage("DEU");
  const std::filesystem::path german = installGerman("driver/" + moduleFileName("Q4R8N2DE"));
  openDriver();
  const auto loaded = [&] { return isLoaded(german); };

  SCOPED_TRACE("start-up first");
  ASSERT_EQ(api().SQLInitPhysicalDatabase(nullptr), ResultOk);
  ASSERT_TRUE(loaded());
  HMODULE language = GetModuleHandleA(loadName(german).c_str());
  // A repeated start-up succeeds but takes no further hold on the module, which the single
  // shut-down below proves.
  ASSERT_EQ(api().SQLInitPhysicalDatabase(nullptr), ResultOk);  // no second load
  EXPECT_EQ(bitmapModule(), language);
  freeBitmap();
  EXPECT_TRUE(loaded()) << "ending the bitmap's use keeps what start-up loaded";
  EXPECT_EQ(bitmapModule(), language);
  ASSERT_EQ(api().SQLTermPhysicalDatabase(nullptr), ResultOk);
  EXPECT_FALSE(loaded()) << "one shut-down releases it, however often start-up ran";
  ASSERT_EQ(api().SQLInitPhysicalDatabase(nullptr), ResultOk);
  EXPECT_TRUE(loaded()) << "the next start-up loads it again";
  ASSERT_EQ(api().SQLTermPhysicalDatabase(nullptr), ResultOk);
  EXPECT_FALSE(loaded());

  SCOPED_TRACE("bitmap query first");
  // No start-up has run since the last shut-down, so this query itself loads the German module.
  EXPECT_NE(bitmapModule(), driverHandle());
  EXPECT_TRUE(loaded());
  // Shutting down a driver that is not started still succeeds, and it must leave the bitmap's
  // module alone.
  ASSERT_EQ(api().SQLTermPhysicalDatabase(nullptr), ResultOk);
  EXPECT_TRUE(loaded()) << "shut-down does not release what the bitmap query loaded";
  freeBitmap();
  EXPECT_FALSE(loaded());
  ASSERT_EQ(api().SQLInitPhysicalDatabase(nullptr), ResultOk);
  EXPECT_TRUE(loaded()) << "start-up resolves anew";
  ASSERT_EQ(api().SQLTermPhysicalDatabase(nullptr), ResultOk);
  EXPECT_FALSE(loaded());

  SCOPED_TRACE("bitmap query, then start-up");
  // The query loads the module and start-up then relies on it as well. The bitmap release must not
  // unload it under a started driver, so the hold passes to start-up and ends at shut-down.
  bitmapModule();
  ASSERT_EQ(api().SQLInitPhysicalDatabase(nullptr), ResultOk);
  freeBitmap();
  EXPECT_TRUE(loaded()) << "a started driver keeps its texts and dialogs until shut-down";
  EXPECT_STREQ(captionOfFirstJoin().c_str(), "=         Gleich-Verkn\xFCpfung");
  ASSERT_EQ(api().SQLTermPhysicalDatabase(nullptr), ResultOk);
  EXPECT_FALSE(loaded());
}

// Here the language module is the driver itself. Neither the bitmap release nor the shut-down may
// free it, and both the bitmap query and the captions must still work afterwards.
TEST_F(LanguageModuleTest, TheDriversOwnModuleIsNeverReleased) {
  setLanguage(std::nullopt);
  openDriver();
  EXPECT_EQ(bitmapModule(), driverHandle());
  freeBitmap();
  ASSERT_EQ(api().SQLInitPhysicalDatabase(nullptr), ResultOk);
  ASSERT_EQ(api().SQLTermPhysicalDatabase(nullptr), ResultOk);
  EXPECT_EQ(bitmapModule(), driverHandle());
  EXPECT_STREQ(captionOfFirstJoin().c_str(), "=         Equal Join");
}

TEST_F(LanguageModuleTest, GermanModuleOffersTheSameJoinCodesWithGermanCaptions) {
  setLanguage("DEU");
  installGerman("driver/" + moduleFileName("Q4R8N2DE"));
  openDriver();
  ASSERT_EQ(api().SQLInitPhysicalDatabase(nullptr), ResultOk);
  // The captions are single-byte text, with \xFC for u umlaut. Some literals are split after \xDF
  // because a hex escape takes in every hex digit that follows, and the "e" of "ere" or "er" would
  // become part of it.
  const struct {
    int16_t code;
    const char* caption;
  } expected[8] = {
      {3, "=         Gleich-Verkn\xFCpfung"},
      {4,
       "=(+)     Linke \xE4u\xDF"
       "ere Verkn\xFCpfung"},
      {5,
       "(+)=     Rechte \xE4u\xDF"
       "ere Verkn\xFCpfung"},
      {7,
       ">         Gr\xF6\xDF"
       "er-Verkn\xFCpfung"},
      {8, "<         Kleiner-Verkn\xFCpfung"},
      {9,
       ">=       Gr\xF6\xDF"
       "er oder gleich"},
      {10, "<=       Kleiner oder gleich"},
      {11, "!=        Ungleich-Verkn\xFCpfung"},
  };
  // Exactly eight slots, with no spare: the fetch must not write more than the eight entries the
  // count is checked against.
  JoinOption* options[8] = {};
  uint16_t count = 0;
  ASSERT_EQ(api().SQLFetchJoinOptionInfo(options, nullptr, &count, nullptr), ResultOk);
  ASSERT_EQ(count, 8);
  for (int i = 0; i < 8; ++i) {
    ASSERT_NE(options[i], nullptr);
    EXPECT_EQ(options[i]->code, expected[i].code) << i;
    EXPECT_STREQ(options[i]->caption, expected[i].caption) << i;
  }
  api().SQLFreeJoinOptionInfo(options, count, nullptr);
  api().SQLTermPhysicalDatabase(nullptr);
}

}  // namespace
