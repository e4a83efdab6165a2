// The adapter between the exported dialog procedures and DialogBoxParamA: messages reach the
// procedure, its answer and EndDialog value come back, and a creation parameter that is a
// pointer arrives whole, also where a pointer is wider than the procedure's LONG argument.
#include "interface/dialog_procedure.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "built_driver.h"
#include "resources/resource_ids.h"
#include "winapi_agent.h"

namespace {

struct Seen {
  LPARAM creationParameter = 0;
  int commands = 0;
};
Seen seen;

BOOL CALLBACK recordingProcedure(HWND dialog, UINT message, UINT wParam, LONG) {
  if (message == WM_INITDIALOG) {
    seen.creationParameter = xo::dialogCreationParameter();
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
    ++seen.commands;
    EndDialog(dialog, 7);
    return TRUE;
  }
  return FALSE;
}

struct ClickOk : winapi::UserAgent {
  void onDialog(winapi::DialogSession& dialog) override { dialog.click(IDOK); }
  int onMessageBox(const winapi::MessageBoxInfo&) override { return IDOK; }
};

TEST(DialogProcedure, ForwardsMessagesAndKeepsTheWholeCreationParameter) {
  HMODULE module = LoadLibraryA(xo::test::builtDriverPath().string().c_str());
  ASSERT_NE(module, nullptr);
  ClickOk agent;
  winapi::ScopedAgent scoped(&agent);
  static int target = 0;
  // Above 32 bits where pointers are 64 bits wide.
  LPARAM parameter = reinterpret_cast<LPARAM>(&target);
  INT_PTR result = DialogBoxParamA(module, "SQL_SERVER_DLG", nullptr,
                                   xo::dialogProcedure<&recordingProcedure>(), parameter);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(seen.commands, 1);
  EXPECT_EQ(seen.creationParameter, parameter);
  FreeLibrary(module);
}

}  // namespace
