// Module services: the ".dll" to ".so" rule, handles known to the module's own start-up code,
// reference counting, file names bounded by the caller's buffer, and the error mode.
#include <windows.h>

#include <winapi_trace.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_env.h"
#include "test_module.h"

namespace {

using xo::test::TestModule;

// XO_TEST_MODULE_DLL ends in a four-character extension, so cutting four characters leaves the
// stem: "dir/m.dll" becomes "dir/m.so". Tests compare loader results with this path.
std::string soPath() {
  std::string p = XO_TEST_MODULE_DLL;
  return p.substr(0, p.size() - 4) + ".so";
}

// Gives an export the function type the caller names. The pointer's bytes are copied rather than
// cast between unrelated function types, and a missing export stays null, so callers assert the
// result before calling it.
template <typename F>
F proc(HMODULE module, const char* name) {
  FARPROC p = GetProcAddress(module, name);
  F f = nullptr;
  std::memcpy(&f, &p, sizeof f);
  return f;
}

TEST(Modules, DllNameInAnyCaseOpensTheSharedObjectBesideIt) {
  std::string dll = XO_TEST_MODULE_DLL;
  for (std::string suffix : {".dll", ".DLL", ".Dll"}) {
    std::string name = dll.substr(0, dll.size() - 4) + suffix;
    HMODULE m = LoadLibraryA(name.c_str());
    ASSERT_NE(m, nullptr) << name;
    EXPECT_NE(GetProcAddress(m, "testModuleOwnHandle"), nullptr);
    // Freed inside the loop so that the next spelling has to open the module again instead of
    // finding it already loaded.
    EXPECT_TRUE(FreeLibrary(m));
  }
}

TEST(Modules, MissingModuleGivesNullAndAnError) {
  xo::test::TempDir dir;
  std::string missing = dir.str() + "/Q4R8N2XX.dll";
  // Cleared first, so the error checked below must come from this load and not from an earlier
  // call.
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA(missing.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // A file that is not a shared object is no module either.
  dir.write("Q4R8N2YY.so", "not an ELF file");
  EXPECT_EQ(LoadLibraryA((dir.str() + "/Q4R8N2YY.dll").c_str()), nullptr);
}

TEST(Modules, StartUpCodeSeesTheHandleLoadLibraryReturns) {
  TestModule module;
  ASSERT_NE(module.get(), nullptr);
  auto ownHandle = proc<HMODULE (*)()>(module.get(), "testModuleOwnHandle");
  ASSERT_NE(ownHandle, nullptr);
  EXPECT_EQ(ownHandle(), module.get());
  // The address of a function inside the module is enough to find the module's handle.
  EXPECT_EQ(winapi_ModuleFromAddress(reinterpret_cast<const void*>(ownHandle)), module.get());
  // The lookup goes by base name, ignores case and accepts the name without its extension. It
  // takes no reference, so there is nothing to free for it.
  EXPECT_EQ(GetModuleHandleA("XOTESTMD.dll"), module.get());
  EXPECT_EQ(GetModuleHandleA("xotestmd"), module.get());
}

// The counts hold only if nothing else in the process has the module open: a reference left by an
// earlier test would make the last lookup succeed.
TEST(Modules, ReferenceCountKeepsTheModuleUntilTheLastFree) {
  HMODULE first = LoadLibraryA(XO_TEST_MODULE_DLL);
  HMODULE second = LoadLibraryA(XO_TEST_MODULE_DLL);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  auto attachCalls = proc<int (*)()>(first, "testModuleAttachCalls");
  ASSERT_NE(attachCalls, nullptr);
  EXPECT_EQ(attachCalls(), 1) << "loaded once, started once";
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleA("XOTESTMD.dll"), second) << "still loaded after the first free";
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(GetModuleHandleA("XOTESTMD.dll"), nullptr) << "unloaded after the last free";
}

TEST(Modules, GetProcAddressOfMissingNameOrOrdinal) {
  TestModule module;
  EXPECT_EQ(GetProcAddress(module.get(), "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // The ordinal travels as a small number inside the pointer, so it must be recognised before
  // anything reads the name as text.
  EXPECT_EQ(GetProcAddress(module.get(), MAKEINTRESOURCEA(1)), nullptr);
}

TEST(Modules, FileNameIsTheRealPathCutToTheBuffer) {
  TestModule module;
  char buf[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(module.get(), buf, sizeof buf);
  char real[MAX_PATH * 4];
  ASSERT_NE(realpath(soPath().c_str(), real), nullptr);
  EXPECT_STREQ(buf, real);
  EXPECT_EQ(n, std::strlen(real));

  // Too small: cut at size - 1, terminated, never written past, the size returned.
  char small[12];
  // The call is told 8 of the 12 bytes. Seven characters and the terminator fill indexes 0 to 7,
  // so the filler at index 8 shows whether the limit was kept.
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(GetModuleFileNameA(module.get(), small, 8), 8u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(small), std::string(real, 7));
  EXPECT_EQ(small[8], 'x');

  // NULL is the program itself.
  EXPECT_GT(GetModuleFileNameA(nullptr, buf, sizeof buf), 0u);
  EXPECT_NE(std::string(buf).find("winapi_module_test"), std::string::npos);
}

TEST(Modules, LoadAttemptsAreRecordedWithTheErrorMode) {
  winapi::clearLoadAttempts();
  UINT original = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE m = LoadLibraryA(XO_TEST_MODULE_DLL);
  // Restored before the second load, so the two records must differ in mode: each holds the mode
  // in force when its load was tried, not the one at the time of reading.
  SetErrorMode(original);
  LoadLibraryA("/no/such/Q4R8N2EN.dll");
  auto attempts = winapi::loadAttempts();
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[0].fileName, XO_TEST_MODULE_DLL);
  EXPECT_EQ(attempts[0].nativePath, soPath());
  EXPECT_EQ(attempts[0].errorMode,
            static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX));
  EXPECT_TRUE(attempts[0].loaded);
  EXPECT_EQ(attempts[1].nativePath, "/no/such/Q4R8N2EN.so");
  EXPECT_EQ(attempts[1].errorMode, original);
  EXPECT_FALSE(attempts[1].loaded);
  FreeLibrary(m);
}

TEST(Modules, ErrorModeReturnsThePreviousMode) {
  UINT original = GetErrorMode();
  UINT quiet = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
  EXPECT_EQ(SetErrorMode(quiet), original);
  EXPECT_EQ(GetErrorMode(), quiet);
  // Setting a mode hands back the one it replaces, which is all a caller needs to restore it.
  // Ending on the original keeps later tests unaffected.
  EXPECT_EQ(SetErrorMode(original), quiet);
  EXPECT_EQ(GetErrorMode(), original);
}

}  // namespace
