// The test helpers that put files where Windows looks for them: the .ini file is read by the
// profile functions while the scope lasts and gone afterwards, and temporary files cannot be
// made while the failure scope lasts.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "windows_folder.h"

namespace {

int maxRecords() {
  return static_cast<int>(
      GetPrivateProfileIntA("Quillon Reports", "MaxNumOfRecordsToRead", -1, "qln.ini"));
}

TEST(WindowsFolderTest, AnIniFileIsReadWhileTheScopeLastsAndRemovedAfter) {
  std::filesystem::path file;
  {
    xo::test::ScopedWindowsFolder windows;
    file = windows.write("qln.ini", "[Quillon Reports]\r\nMaxNumOfRecordsToRead=500\r\n");
    EXPECT_EQ(maxRecords(), 500);
    windows.write("qln.ini", "[Quillon Reports]\r\nMaxNumOfRecordsToRead=7\r\n");
    EXPECT_EQ(maxRecords(), 7) << "a rewritten file is read anew";
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(maxRecords(), -1);
}

TEST(WindowsFolderTest, TemporaryFilesCannotBeMadeWhileTheFailureLasts) {
  auto makeOne = [] {
    char folder[MAX_PATH] = {}, name[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    UINT ok = GetTempFileNameA(folder, "memo", 0, name);
    if (ok)
      DeleteFileA(name);
    return ok != 0;
  };
  {
    xo::test::ScopedTempFileFailure failure;
    EXPECT_FALSE(makeOne());
  }
  EXPECT_TRUE(makeOne());
}

}  // namespace
