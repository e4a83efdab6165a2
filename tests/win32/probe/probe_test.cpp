// The Win32 pipeline end to end with a module of known shape: a DLL found beside the program,
// stdcall exports resolved by their plain and decorated names, and a modal dialog made from
// the module's template on a real (Xvfb) display, driven from a second thread the way the
// tests' user agent drives the driver's dialogs. When this fails, Wine or the display is not
// working, and every dialog test after it would fail for the same reason.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

using AddFn = int32_t(__stdcall*)(int32_t, int32_t, int32_t);
using NoneFn = int32_t(__stdcall*)();

// GetProcAddress answers with a generic function pointer; going through void(*)() is the
// cast the compiler accepts between unrelated function types.
template <typename Fn>
Fn procAs(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class ProbeModule : public ::testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibraryA("probe.dll");
    ASSERT_NE(module, nullptr) << "probe.dll not found beside the test (error " << GetLastError()
                               << ")";
  }
  void TearDown() override {
    if (module)
      FreeLibrary(module);
  }
  HMODULE module = nullptr;
};

TEST_F(ProbeModule, ExportsResolveByNameAndPopTheirArguments) {
  auto add = procAs<AddFn>(module, "ProbeAdd");
  auto none = procAs<NoneFn>(module, "ProbeNone");
  ASSERT_NE(add, nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_NE(GetProcAddress(module, "?ProbeDlgProc@@YGHPAUHWND__@@IIJ@Z"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "ProbeAdd@12"), nullptr) << "decorated alias leaked";
  // Many calls in a loop: a callee that does not pop would walk the stack away.
  int32_t sum = 0;
  for (int i = 0; i < 100000; ++i)
    sum += add(1, 2, 3) - none();
  EXPECT_EQ(sum, -100000);
}

// Finds a dialog of this process with the given caption, waiting for it to appear.
HWND waitForDialog(const char* caption) {
  for (int tries = 0; tries < 500; ++tries) {
    HWND found = FindWindowA("#32770", caption);
    DWORD pid = 0;
    if (found)
      GetWindowThreadProcessId(found, &pid);
    if (found && pid == GetCurrentProcessId() && IsWindowVisible(found))
      return found;
    Sleep(20);
  }
  return nullptr;
}

TEST_F(ProbeModule, DialogFromTheTemplateIsDrivenFromASecondThread) {
  auto proc = procAs<DLGPROC>(module, "?ProbeDlgProc@@YGHPAUHWND__@@IIJ@Z");
  ASSERT_NE(proc, nullptr);
  std::atomic<bool> sawInitialText{false};
  std::thread user([&] {
    HWND dialog = waitForDialog("Probe");
    if (!dialog)
      return;
    char text[32] = {};
    GetDlgItemTextA(dialog, 101, text, sizeof text);
    sawInitialText = lstrcmpA(text, "probe") == 0;
    SetDlgItemTextA(dialog, 101, "typed!");
    SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  });
  // From the template itself: DialogBoxParamA of a test program refuses while no scripted
  // user is there, and this probe drives the dialog on its own.
  HRSRC resource = FindResourceA(module, "PROBE_DLG", reinterpret_cast<LPCSTR>(RT_DIALOG));
  ASSERT_NE(resource, nullptr);
  auto* dialogTemplate = static_cast<LPCDLGTEMPLATEA>(LockResource(LoadResource(module, resource)));
  INT_PTR result = DialogBoxIndirectParamA(module, dialogTemplate, nullptr, proc, 0);
  DWORD error = GetLastError();
  user.join();
  ASSERT_NE(result, -1) << "the dialog could not be created (error " << error
                        << "): is there a display (Xvfb)?";
  EXPECT_TRUE(sawInitialText);
  EXPECT_EQ(result, 100 + 6);
}

}  // namespace
