// Kernel and user services other than modules and dialogs: profile files, temporary files,
// message boxes, the cursor, wsprintf and the OEM conversion.
#include <windows.h>

#include <winapi_agent.h>
#include <winapi_faults.h>
#include <winapi_trace.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "scripted_user.h"
#include "test_env.h"

namespace {

using xo::test::ScopedEnv;
using xo::test::TempDir;

// `dir` must be declared before `windir`, whose initializer reads its path. The tests pass bare
// file names, which are then looked up in this folder through WINDIR.
class Profiles : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedEnv windir{"WINDIR", dir.str()};
  void SetUp() override {
    // Written in upper case but opened as "qln.ini", so the lookup has to ignore case even on a
    // file system that does not. The blanks around "=" are not part of the value.
    dir.write("QLN.INI",
              "; a comment line\r\n"
              "[Quillon Reports]\r\n"
              "MaxNumOfRecordsToRead = 500\r\n"
              "Quoted=\"  spaced  \"\r\n"
              "Long=0123456789\r\n"
              "Negative=-12\r\n"
              "Letters=abc\r\n"
              "Empty=\r\n"
              "[Other]\r\n"
              "Key=other\r\n");
    // Plain line feeds here, against CR-LF in the other file: both line endings must be read.
    dir.write("win.ini", "[intl]\nsLanguage=DEU\n");
  }
};

TEST_F(Profiles, ValuesDefaultsAndCase) {
  // Quotes around a value are taken off, but the blanks inside them stay, which is how a value
  // keeps its outer blanks. A null default counts as an empty one.
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    const char* value;
  } cases[] = {
      {"Quillon Reports", "MaxNumOfRecordsToRead", "x", "500"},
      {"QUILLON REPORTS", "maxnumofrecordstoread", "x", "500"},  // sections and keys ignore case
      {"Quillon Reports", "Quoted", "", "  spaced  "},
      {"Quillon Reports", "Empty", "def", ""},         // present but empty: not the default
      {"Quillon Reports", "Missing", "def  ", "def"},  // the default loses its trailing blanks
      {"Quillon Reports", "Missing", nullptr, ""},
      {"Missing Section", "Key", "def", "def"},
      {"Other", "Key", "", "other"},
  };
  for (auto& c : cases) {
    char buf[64];
    DWORD n = GetPrivateProfileStringA(c.section, c.key, c.def, buf, sizeof buf, "qln.ini");
    EXPECT_STREQ(buf, c.value) << c.section << "/" << c.key;
    EXPECT_EQ(n, std::strlen(c.value)) << c.section << "/" << c.key;
  }
  char lang[8];
  // This call names no file: it reads win.ini.
  EXPECT_EQ(GetProfileStringA("intl", "sLanguage", "", lang, sizeof lang), 3u);
  EXPECT_STREQ(lang, "DEU");
}

TEST_F(Profiles, LongValuesAreCutAtTheBuffer) {
  // The value has 10 characters: 11 bytes hold it whole, 10 hold nine characters, 4 hold three,
  // and 1 holds only the terminator. The result is the number of characters copied, not the length
  // of the full value.
  for (DWORD size : {11u, 10u, 4u, 1u}) {
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    DWORD n = GetPrivateProfileStringA("Quillon Reports", "Long", "", buf, size, "qln.ini");
    EXPECT_EQ(n, std::min<DWORD>(10, size - 1)) << size;
    EXPECT_EQ(std::string(buf), std::string("0123456789").substr(0, n)) << size;
    EXPECT_EQ(buf[size], 'x') << "written past a buffer of " << size;
  }
  char buf[4];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(GetPrivateProfileStringA("Quillon Reports", "Missing", "too long", buf, 3, "qln.ini"),
            2u);
  EXPECT_STREQ(buf, "to") << "a default is cut the same way";
}

TEST_F(Profiles, NameListsEndWithTwoTerminatorsEvenWhenCut) {
  // A null section lists the section names, a null key the keys of one section. Each name ends
  // with a zero and the list with one more, which the result leaves out: 15 + 1 + 5 + 1 = 22 for
  // the two sections. Cut to 8 bytes, six characters and both terminators remain. The lengths are
  // explicit because the expected lists contain zeros.
  struct Case {
    const char* section;
    DWORD size;
    std::string list;
    DWORD result;
  } cases[] = {
      {nullptr, 64, std::string("Quillon Reports\0Other\0\0", 23), 22},
      {nullptr, 8, std::string("Quillo\0\0", 8), 6},  // cut: size - 2
      {"Other", 64, std::string("Key\0\0", 5), 4},
  };
  for (auto& c : cases) {
    char buf[80];
    std::memset(buf, 'x', sizeof buf);
    DWORD n = GetPrivateProfileStringA(c.section, nullptr, "", buf, c.size, "qln.ini");
    EXPECT_EQ(n, c.result) << c.size;
    // Compares by length, since a C string comparison would stop after the first name.
    EXPECT_EQ(std::string(buf, c.list.size()), c.list) << c.size;
    EXPECT_EQ(buf[c.size], 'x') << "written past a buffer of " << c.size;
  }
}

TEST_F(Profiles, Integers) {
  // The result is unsigned, so -12 comes back as 4294967284. Text that is no number gives 0, not
  // the default; the default is for a missing or empty value.
  struct Case {
    const char* key;
    INT def;
    UINT value;
  } cases[] = {
      {"MaxNumOfRecordsToRead", 0, 500},
      {"Negative", 0, static_cast<UINT>(-12)},
      {"Letters", 9, 0},
      {"Missing", 9, 9},
      {"Empty", 9, 9},
  };
  for (auto& c : cases)
    EXPECT_EQ(GetPrivateProfileIntA("Quillon Reports", c.key, c.def, "qln.ini"), c.value) << c.key;
}

TEST_F(Profiles, MissingFileOrFolderGivesTheDefault) {
  char buf[16];
  EXPECT_EQ(GetPrivateProfileStringA("intl", "sLanguage", "", buf, sizeof buf, "absent.ini"), 0u);
  EXPECT_STREQ(buf, "");
  // Replaces the fixture's WINDIR for the rest of this test. A missing folder must act like a
  // missing file, for texts and integers alike.
  ScopedEnv gone("WINDIR", dir.str() + "/no-such-folder");
  EXPECT_EQ(GetProfileStringA("intl", "sLanguage", "ENU", buf, sizeof buf), 3u);
  EXPECT_STREQ(buf, "ENU");
  EXPECT_EQ(GetPrivateProfileIntA("Quillon Reports", "MaxNumOfRecordsToRead", 77, "qln.ini"), 77u);
}

TEST_F(Profiles, WithoutWindirThePerUserFolderIsRead) {
  // nullopt removes the variable. The fixture's win.ini says DEU and the one written here FRA, so
  // the value read tells which folder was used.
  ScopedEnv noWindir("WINDIR", std::nullopt);
  ScopedEnv config("XDG_CONFIG_HOME", dir.str() + "/config");
  dir.write("config/xodrv32/win.ini", "[intl]\nsLanguage=FRA\n");
  char buf[8];
  GetProfileStringA("intl", "sLanguage", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "FRA");
}

TEST(TempFiles, FolderFromTheEnvironmentWithATrailingSlash) {
  ScopedEnv tmp("TMP", "/some/where");
  char buf[MAX_PATH];
  // "/some/where" has 11 characters and the added slash makes 12. On success the terminator is not
  // counted; when the buffer is too small the result is 13, because it then includes the
  // terminator.
  EXPECT_EQ(GetTempPathA(sizeof buf, buf), 12u);
  EXPECT_STREQ(buf, "/some/where/");
  EXPECT_EQ(GetTempPathA(5, buf), 13u) << "too small: the size needed";
  // All three variables have to go before the built-in folder shows, as any of them set in the
  // tester's own environment could change the result.
  ScopedEnv noTmp("TMP", std::nullopt), noTemp("TEMP", std::nullopt),
      noTmpdir("TMPDIR", std::nullopt);
  GetTempPathA(sizeof buf, buf);
  EXPECT_STREQ(buf, "/tmp/");
}

TEST(TempFiles, UniqueNewFilesWithThePrefix) {
  TempDir dir;
  char first[MAX_PATH], second[MAX_PATH];
  // A number of 0 asks for an unused name and creates the file, which is what keeps the second
  // call from choosing the same name.
  UINT a = GetTempFileNameA(dir.str().c_str(), "memo", 0, first);
  UINT b = GetTempFileNameA(dir.str().c_str(), "memo", 0, second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_STRNE(first, second);
  for (const char* name : {first, second}) {
    std::filesystem::path p(name);
    EXPECT_TRUE(std::filesystem::exists(p)) << "created";
    EXPECT_EQ(std::filesystem::file_size(p), 0u);
    EXPECT_EQ(p.parent_path(), dir.path());
    EXPECT_EQ(p.filename().string().substr(0, 3), "mem") << "three characters of the prefix";
    EXPECT_EQ(p.extension(), ".TMP");
  }
  EXPECT_TRUE(DeleteFileA(first));
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(DeleteFileA(first)) << "already gone";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A folder must be refused, not removed; the second file is still in it and is deleted next.
  EXPECT_FALSE(DeleteFileA(dir.str().c_str())) << "not a file";
  EXPECT_TRUE(DeleteFileA(second));
}

TEST(TempFiles, FailuresCreateNothing) {
  TempDir dir;
  char name[MAX_PATH];
  EXPECT_EQ(GetTempFileNameA((dir.str() + "/missing").c_str(), "memo", 0, name), 0u);
  {
    // The argument is how many calls fail. The next call succeeds and really creates a file, so it
    // is deleted again to keep the folder empty for the check below.
    winapi::ScopedTempFileFailure fail(1);
    EXPECT_EQ(GetTempFileNameA(dir.str().c_str(), "memo", 0, name), 0u);
    EXPECT_NE(GetTempFileNameA(dir.str().c_str(), "memo", 0, name), 0u)
        << "only the next call fails";
    DeleteFileA(name);
  }
  {
    // Without a count, calls go on failing for as long as the object lives, so the block sets
    // where the failures end.
    winapi::ScopedTempFileFailure fail;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(GetTempFileNameA(dir.str().c_str(), "memo", 0, name), 0u);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // A given number names the file without creating it.
  EXPECT_EQ(GetTempFileNameA(dir.str().c_str(), "memo", 0x1A2B, name), 0x1A2Bu);
  // The number is written in upper-case hexadecimal after three characters of the prefix.
  EXPECT_EQ(std::string(name), dir.str() + "/mem1A2B.TMP");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(MessageBoxes, DefaultButtonsWithoutAnAgent) {
  // With nobody to answer, a box returns its default button, taken from the MB_DEFBUTTON bits, or
  // the first button if the box has no such one. Icon bits do not affect the answer.
  struct Case {
    UINT type;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_DEFBUTTON2, IDOK},  // no second button
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_RETRYCANCEL, IDRETRY},
  };
  // Emptied first so that log entries line up with the cases: entry 4 is the fifth case, the
  // yes-no box with an icon.
  winapi::clearMessageBoxLog();
  for (auto& c : cases)
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.answer) << std::hex << c.type;
  auto log = winapi::messageBoxLog();
  ASSERT_EQ(log.size(), std::size(cases));
  EXPECT_EQ(log[4].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(log[4].answer, IDYES);
  // A null caption is logged as "Error", the title Windows shows in that case.
  MessageBoxA(nullptr, "no caption", nullptr, MB_OK);
  EXPECT_EQ(winapi::messageBoxLog().back().caption, "Error");
}

TEST(MessageBoxes, AnsweredByCaptionInTurn) {
  xo::test::ScriptedUser user;
  // Answers are matched by caption and used in order. The third "Proceed?" box finds the list used
  // up and gets IDYES again.
  user.answerMessageBox("Proceed?", {IDNO, IDYES});
  user.answerMessageBox("Login Error", IDCANCEL);  // not a button of an OK box
  EXPECT_EQ(MessageBoxA(nullptr, "1000 rows", "Proceed?", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "1000 rows", "Proceed?", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "1000 rows", "Proceed?", MB_YESNO), IDYES)
      << "the last answer repeats";
  EXPECT_EQ(MessageBoxA(nullptr, "other", "Unscripted", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL)
      << "the default";
  EXPECT_EQ(MessageBoxA(nullptr, "ORA-01017: invalid username/password", "Login Error", MB_OK),
            IDOK);
  auto boxes = user.messageBoxes();
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[4].text, "ORA-01017: invalid username/password");
  // Only the impossible answer counts as a failure: IDCANCEL is 2, which an OK box does not offer,
  // so the box falls back to IDOK and the mismatch is reported. The unscripted box took its
  // default without a complaint.
  ASSERT_EQ(user.failures().size(), 1u) << user.report();
  EXPECT_NE(user.failures()[0].find("has no button 2"), std::string::npos);
}

TEST(Cursors, WaitAndArrowAreDistinctAndTheCurrentOneIsObservable) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  ASSERT_NE(arrow, nullptr);
  ASSERT_NE(wait, nullptr);
  EXPECT_NE(arrow, wait);
  EXPECT_EQ(LoadCursorA(nullptr, IDC_WAIT), wait) << "the same handle each time";
  HCURSOR before = GetCursor();
  // Cleared after the handles are loaded, so the history holds just the two changes made below.
  winapi::clearCursorHistory();
  EXPECT_EQ(SetCursor(wait), before);
  EXPECT_EQ(GetCursor(), wait);
  EXPECT_EQ(SetCursor(before), wait);
  EXPECT_EQ(GetCursor(), before);
  EXPECT_EQ(winapi::cursorHistory(), (std::vector<HCURSOR>{wait, before}))
      << "the wait cursor was up";
}

// A report of a million lookups puts the wait cursor up and down two million times: the
// history keeps the latest changes in order, and no more than a bounded number of them.
TEST(Cursors, TheHistoryKeepsTheLatestChangesInBoundedMemory) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  HCURSOR before = GetCursor();
  winapi::clearCursorHistory();
  // Even steps set the wait cursor and odd ones the arrow; step 99999 leaves the arrow, so the
  // final wait cursor is another change. Neighbours therefore always differ, and a change lost
  // from the middle would show up as two equal entries in a row.
  for (int i = 0; i < 100000; ++i)
    SetCursor(i % 2 == 0 ? wait : arrow);
  SetCursor(wait);
  const std::vector<HCURSOR> history = winapi::cursorHistory();
  ASSERT_GE(history.size(), 1024u);
  ASSERT_LE(history.size(), 2048u);
  for (std::size_t i = 0; i + 1 < history.size(); ++i)
    ASSERT_NE(history[i], history[i + 1]) << "changes in their order, none lost between";
  EXPECT_EQ(history.back(), wait);
  EXPECT_EQ(history[history.size() - 2], arrow);
  // The history was copied before this, so putting the old cursor back does not disturb the
  // checks.
  SetCursor(before);
}

TEST(Wsprintf, WindowsFormatSubset) {
  struct Case {
    std::string out;
    std::string expected;
  };
  // Large enough for the 1024 characters the function may write, the terminator and some bytes
  // beyond to watch.
  char b[1100];
  // Returns a copy, because each call overwrites the shared buffer while the table below is being
  // filled.
  auto f = [&](const char* fmt, auto... args) {
    wsprintfA(b, fmt, args...);
    return std::string(b);
  };
  // "l" means 32 bits, as on Windows, so plain int arguments go with %ld. A width counts the sign:
  // -42 in %05d gives "-0042". %hd keeps the low 16 bits as a signed number, which turns 65535
  // into -1.
  Case cases[] = {
      {f("%d", -42), "-42"},
      {f("%i|%u", 7, 4000000000u), "7|4000000000"},
      {f("%x %X %#x", 255, 255, 255), "ff FF 0xff"},
      {f("%ld %lu %lx", -1, 1u, 0xABCDu), "-1 1 abcd"},
      {f("[%5d][%-5d][%05d]", 42, 42, -42), "[   42][42   ][-0042]"},
      {f("[%s][%.3s][%6s][%-6s]", "text", "abcdef", "ab", "ab"), "[text][abc][    ab][ab    ]"},
      {f("%c%c", 'o', 'k'), "ok"},
      {f("100%% %s", "done"), "100% done"},
      {f("Parameter Number %d is invalid.", 3), "Parameter Number 3 is invalid."},
      {f("%s", static_cast<const char*>(nullptr)), "(null)"},
      {f("%hd", 65535), "-1"},
  };
  for (auto& c : cases)
    EXPECT_EQ(c.out, c.expected);

  // Output stops at 1024 characters, terminated, whatever the format asks for.
  std::string big(2000, 'x');
  // The terminator belongs at index 1024, so index 1025 must still hold the filler.
  std::memset(b, 'z', sizeof b);
  EXPECT_EQ(wsprintfA(b, "%s", big.c_str()), 1024);
  EXPECT_EQ(std::strlen(b), 1024u);
  EXPECT_EQ(b[1025], 'z');
}

TEST(OemToChar, CodePage437ToAnsiInPlace) {
  // "Müller ñ £ é" in code page 437, a box corner, and a character ANSI lacks.
  char text[] = "M\x81ller \xa4 \x9c \x82 \xc0 \xe0";
  // Source and target may be the same buffer because each byte becomes exactly one byte. The box
  // corner 0xC0 turns into a similar-looking "+", and 0xE0, which has no counterpart, into "?".
  OemToCharA(text, text);
  EXPECT_STREQ(text, "M\xfcller \xf1 \xa3 \xe9 + ?");
  char buf[4] = {'\x8e', '\x99', '\x9a', 'x'};
  char out[4] = {};
  // The length alone ends the conversion here: the source has no terminator, and its fourth byte
  // must not reach the output.
  OemToCharBuffA(buf, out, 3);
  EXPECT_EQ(std::string(out, 3), "\xc4\xd6\xdc");
  EXPECT_EQ(out[3], 0) << "only the given length";
  EXPECT_EQ(lstrlenA("abc"), 3);
  EXPECT_EQ(lstrlenA(nullptr), 0);
}

}  // namespace
