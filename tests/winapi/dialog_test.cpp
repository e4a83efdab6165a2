// The dialog manager driven through a small test dialog: what the dialog procedure hears for
// each thing the user or the program does, how dialogs end, and what a user cannot do.
#include <windows.h>

#include <winapi_agent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "scripted_user.h"
#include "test_module.h"

namespace {

using xo::test::ScriptedUser;
using xo::test::TestModule;

// Runs modal dialogs from a test module's templates and checks that the dialog procedure hears
// what Windows would send it. A ScriptedUser or a small agent written in the test acts as the
// user. testDialogProc logs each WM_INITDIALOG and WM_COMMAND in the global state, and the tests
// compare that log, the result of run() and what the agent saw. Scripts, agents and flags must be
// in place before run(), which returns only when the dialog has ended. SetUp clears the state once
// per test, so a test with several independent runs clears it again itself.
struct Heard {
  UINT message;
  int id;
  int code;
  bool operator==(const Heard&) const = default;
};

// Lets a failed comparison print readable entries. Only the code is in hex, and the stream goes
// back to decimal so that numbers printed later are not affected.
std::ostream& operator<<(std::ostream& o, const Heard& h) {
  return o << "{"
           << (h.message == WM_INITDIALOG ? "INIT"
               : h.message == WM_COMMAND  ? "COMMAND"
                                          : "other")
           << ", " << h.id << ", 0x" << std::hex << h.code << std::dec << "}";
}

// What the test dialog's procedure does and records.
struct ProcState {
  std::vector<Heard> heard;
  LPARAM initParam = 0;
  // The two flags choose how the procedure behaves; a test sets them after the state is reset and
  // before run().
  bool endInInit = false;
  bool leaveOpenOnOk = false;
  HWND activeAtInit = nullptr;
  HWND commandSource = nullptr;
} state;

// Differs from 0 (cancelled), -1 (not created) and 7 (ended during initialisation), so the result
// of run() tells which way a dialog ended.
constexpr int OkResult = 42;
// The values of LBN_SETFOCUS and LBN_KILLFOCUS in the Windows headers.
constexpr int LbnSetFocus = 4;
constexpr int LbnKillFocus = 5;

// Each message is logged before it is acted on, because the actions can send further messages and
// so re-enter this procedure. Messages it does not handle return FALSE, which leaves them to the
// dialog manager.
INT_PTR CALLBACK testDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // Must come before SetDlgItemTextA below, whose EN_CHANGE arrives while this case is still
      // running; otherwise WM_INITDIALOG would not be first in the log.
      state.heard.push_back({message, 0, 0});
      state.initParam = lParam;
      state.activeAtInit = GetActiveWindow();
      if (state.endInInit) {
        // 7 becomes the result of run(). Returning here leaves the controls unfilled, so no
        // WM_COMMAND is provoked.
        EndDialog(dialog, 7);
        return TRUE;
      }
      SetDlgItemTextA(dialog, IDC_NAME, "init");  // programmatic change: EN_CHANGE too
      // Limits typing only: a user who types "abcdefgh" gets "abcde", while SetDlgItemTextA can
      // still store ten characters.
      SendDlgItemMessageA(dialog, IDC_NAME, EM_LIMITTEXT, 5, 0);
      int stops[] = {120};
      SendDlgItemMessageA(dialog, IDC_LIST, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops));
      SendDlgItemMessageA(dialog, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one\t1"));
      SendDlgItemMessageA(dialog, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two\t2"));
      SendDlgItemMessageA(dialog, IDC_LIST, LB_SETCURSEL, 0, 0);  // no LBN_SELCHANGE
      CheckDlgButton(dialog, IDC_FLAG, BST_CHECKED);
      return TRUE;  // default focus: the first tab stop, IDC_NAME
    }
    case WM_COMMAND: {
      // The low word of wParam is the control's id and the high word its notification code; lParam
      // is the control's window.
      int id = LOWORD(wParam), code = HIWORD(wParam);
      state.heard.push_back({message, id, code});
      state.commandSource = reinterpret_cast<HWND>(lParam);
      // Also runs for the "init" text set during WM_INITDIALOG, so Apply is already enabled when
      // the user first sees the dialog.
      if (id == IDC_NAME && code == EN_CHANGE) {
        // Apply is enabled while the name holds text.
        EnableWindow(GetDlgItem(dialog, IDC_APPLY),
                     GetWindowTextLengthA(GetDlgItem(dialog, IDC_NAME)) > 0);
      } else if (id == IDC_MANUAL && code == BN_CLICKED) {
        // A plain check box changes only when the procedure changes it.
        CheckDlgButton(dialog, IDC_MANUAL,
                       IsDlgButtonChecked(dialog, IDC_MANUAL) ? BST_UNCHECKED : BST_CHECKED);
      } else if (id == IDOK && !state.leaveOpenOnOk) {
        // EndDialog only marks the dialog as finished; it is taken down after the procedure
        // returns. With leaveOpenOnOk set, the OK click is logged but this branch is passed over.
        EndDialog(dialog, OkResult);
        return TRUE;
      } else if (id == IDCANCEL) {
        EndDialog(dialog, 0);
      }
      return FALSE;
    }
  }
  return FALSE;
}

class Dialogs : public ::testing::Test {
 protected:
  // The state is global and outlives the fixture, so flags and messages from the previous test
  // would otherwise leak into this one.
  void SetUp() override { state = ProcState{}; }
  // Blocks until the dialog has ended and returns the value given to EndDialog, or -1 if no dialog
  // was made. param reaches the procedure as the lParam of WM_INITDIALOG.
  INT_PTR run(LPCSTR name = "TEST_DLG", LPARAM param = 1234) {
    return DialogBoxParamA(module.get(), name, GetActiveWindow(), testDialogProc, param);
  }
  // The log without WM_INITDIALOG, in the order heard.
  std::vector<Heard> commands() const {
    std::vector<Heard> out;
    for (auto& h : state.heard) {
      if (h.message == WM_COMMAND)
        out.push_back(h);
    }
    return out;
  }
  TestModule module;
};

TEST_F(Dialogs, WithoutAnAgentNoDialogIsCreated) {
  EXPECT_EQ(run(), -1);
  EXPECT_TRUE(state.heard.empty()) << "the procedure must not run";
}

TEST_F(Dialogs, MissingTemplateGivesMinusOne) {
  // With a user present, -1 can only come from the missing template and not from the missing
  // agent, as in the test above.
  ScriptedUser user;
  EXPECT_EQ(run("NO_SUCH_DLG"), -1);
  EXPECT_EQ(DialogBoxParamA(nullptr, "TEST_DLG", nullptr, testDialogProc, 0), -1)
      << "the program has no templates";
  EXPECT_TRUE(state.heard.empty());
  EXPECT_TRUE(user.captionsSeen().empty());
}

TEST_F(Dialogs, EveryNotificationAsWindowsSendsIt) {
  ScriptedUser user;
  // Typing replaces the whole text: "ab" over "init" gives one EN_CHANGE per character, and typing
  // "" gives a single one for the deletion.
  user.onDialog("Test Dialog")
      .expectText(IDC_NAME, "init")
      .expectChecked(IDC_FLAG)
      .expectItems(IDC_LIST, {"one\t1", "two\t2"})
      .expectSelection(IDC_LIST, 0)
      .type(IDC_NAME, "ab")
      .click(IDC_FLAG)
      .click(IDC_MANUAL)
      .select(IDC_LIST, 1)
      .type(IDC_NAME, "")
      .snapshot("after")
      .ok();
  EXPECT_EQ(run(), OkResult);
  EXPECT_TRUE(user.clean()) << user.report();
  EXPECT_EQ(state.initParam, 1234);

  // The whole sequence is compared, so an extra or missing notification fails as well. Focus
  // messages appear only where the script moves between controls: the two typing steps in the name
  // box each end with EN_KILLFOCUS when the next control is used.
  std::vector<Heard> expected = {
      {WM_COMMAND, IDC_NAME, EN_CHANGE},    // SetDlgItemText during WM_INITDIALOG
      {WM_COMMAND, IDC_NAME, EN_SETFOCUS},  // default focus after WM_INITDIALOG returned TRUE
      {WM_COMMAND, IDC_NAME, EN_CHANGE},    // typed "a" over the selected text
      {WM_COMMAND, IDC_NAME, EN_CHANGE},    // typed "b"
      {WM_COMMAND, IDC_NAME, EN_KILLFOCUS},
      {WM_COMMAND, IDC_FLAG, BN_CLICKED},
      {WM_COMMAND, IDC_MANUAL, BN_CLICKED},
      {WM_COMMAND, IDC_LIST, LbnSetFocus},  // LBS_NOTIFY list boxes report their focus
      {WM_COMMAND, IDC_LIST, LBN_SELCHANGE},
      {WM_COMMAND, IDC_LIST, LbnKillFocus},
      {WM_COMMAND, IDC_NAME, EN_SETFOCUS},
      {WM_COMMAND, IDC_NAME, EN_CHANGE},  // the deletion
      {WM_COMMAND, IDC_NAME, EN_KILLFOCUS},
      {WM_COMMAND, IDOK, BN_CLICKED},
  };
  EXPECT_EQ(commands(), expected);
  ASSERT_EQ(state.heard.front().message, static_cast<UINT>(WM_INITDIALOG));

  // The snapshot was taken just before OK, as the controls themselves are gone once run() returns.
  // The flag was checked at initialisation, so one click leaves it unchecked.
  const auto* after = user.snapshot("after");
  ASSERT_NE(after, nullptr);
  EXPECT_FALSE(after->control(IDC_FLAG)->checked) << "an automatic check box toggles when clicked";
  EXPECT_TRUE(after->control(IDC_MANUAL)->checked) << "checked by the procedure";
  EXPECT_EQ(after->control(IDC_LIST)->selection, 1);
  EXPECT_EQ(after->control(IDC_LIST)->tabStops, std::vector<int>{120});
  EXPECT_FALSE(after->control(IDC_APPLY)->enabled) << "disabled again once the name was emptied";
}

TEST_F(Dialogs, WhatAUserCannotDo) {
  ScriptedUser user;
  // A refused step is recorded as a failure and the script goes on with the next one, so a single
  // run covers all the refusals and still reaches cancel().
  user.onDialog("Test Dialog")
      .type(IDC_NAME, "")          // empties the name: Apply is disabled
      .click(IDC_APPLY)            // refused: disabled
      .type(IDC_HIDDEN, "x")       // refused: hidden
      .type(IDC_FLAG, "x")         // refused: not an edit
      .select(IDC_LIST, 5)         // refused: no such item
      .click(4242)                 // refused: no such control
      .type(IDC_NAME, "abcdefgh")  // the edit takes its limit of 5
      .expectText(IDC_NAME, "abcde")
      .expectEnabled(IDC_APPLY)
      .click(IDC_APPLY)
      .cancel();
  EXPECT_EQ(run(), 0);
  std::vector<std::string> f = user.failures();
  // Must hold before f[0] to f[4] are read. The failures are in the order of the script's steps.
  ASSERT_EQ(f.size(), 5u) << user.report();
  EXPECT_NE(f[0].find("is disabled"), std::string::npos) << f[0];
  EXPECT_NE(f[1].find("is hidden"), std::string::npos) << f[1];
  EXPECT_NE(f[2].find("not an edit box"), std::string::npos) << f[2];
  EXPECT_NE(f[3].find("has no item 5"), std::string::npos) << f[3];
  EXPECT_NE(f[4].find("no control 4242"), std::string::npos) << f[4];
  auto c = commands();
  EXPECT_EQ(std::count(c.begin(), c.end(), Heard{WM_COMMAND, IDC_APPLY, BN_CLICKED}), 1)
      << "only the enabled click";
  // Seven in all: the last three of the eight typed characters exceed the limit and send no
  // EN_CHANGE.
  EXPECT_EQ(std::count(c.begin(), c.end(), Heard{WM_COMMAND, IDC_NAME, EN_CHANGE}), 1 + 1 + 5)
      << "init, the deletion, and one per accepted character";
}

TEST_F(Dialogs, HowADialogEnds) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing. The close box
    // gives 0 because it reaches the procedure as IDCANCEL.
    void (*script)(xo::test::DialogScript&);
    INT_PTR result;
  } cases[] = {
      {"OK", [](xo::test::DialogScript& s) { s.ok(); }, OkResult},
      {"Cancel", [](xo::test::DialogScript& s) { s.cancel(); }, 0},
      {"close box", [](xo::test::DialogScript& s) { s.close(); }, 0},
  };
  for (auto& c : cases) {
    // SetUp ran only once for the whole loop, so each case clears the log itself; a new user per
    // case keeps its failures apart too.
    state = ProcState{};
    ScriptedUser user;
    c.script(user.onDialog("Test Dialog"));
    EXPECT_EQ(run(), c.result) << c.name;
    EXPECT_TRUE(user.clean()) << c.name << "\n" << user.report();
  }
}

TEST_F(Dialogs, EndedDuringInitialisationNeverReachesTheUser) {
  ScriptedUser user;
  state.endInInit = true;
  // The result still comes through, but the agent is never called for a dialog that ended before
  // it could be shown.
  EXPECT_EQ(run(), 7);
  EXPECT_TRUE(user.captionsSeen().empty());
}

TEST_F(Dialogs, StillOpenAfterItsScriptTakesTheNextOne) {
  ScriptedUser user;
  // The first script's OK then ends nothing, so the result 0 shows that the second script's cancel
  // closed the dialog.
  state.leaveOpenOnOk = true;
  user.onDialog("Test Dialog").ok();
  user.onDialog("Test Dialog").type(IDC_NAME, "x").cancel();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(user.clean()) << user.report();
  EXPECT_EQ(user.captionsSeen().size(), 1u) << "one appearance, two scripts";
}

TEST_F(Dialogs, UnscriptedOrUnfinishedDialogsAreClosedAndReported) {
  {
    // No script is queued, so the user cancels the dialog itself; 0 comes from the procedure's
    // IDCANCEL branch.
    ScriptedUser user;
    EXPECT_EQ(run(), 0) << "cancelled";
    ASSERT_EQ(user.failures().size(), 1u);
    EXPECT_NE(user.failures()[0].find("without a script"), std::string::npos);
  }
  {
    // A second run in the same test: the messages of the first are dropped before the flag is set.
    state = ProcState{};
    state.leaveOpenOnOk = true;
    ScriptedUser user;
    user.onDialog("Test Dialog").ok();
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(user.failures().size(), 1u);
    EXPECT_NE(user.failures()[0].find("still open"), std::string::npos);
  }
}

// A bare agent that ends nothing: the dialog manager must not hang.
struct IdleAgent : winapi::UserAgent {
  // Returns with the dialog still open, which is the case under test.
  void onDialog(winapi::DialogSession&) override {}
  int onMessageBox(const winapi::MessageBoxInfo&) override { return 0; }
};

TEST_F(Dialogs, AnAgentThatLeavesTheDialogOpenIsReported) {
  IdleAgent idle;
  // The list of problems is not tied to one agent: it is cleared first so that the count of 1 is
  // this test's own, and again at the end so that later tests do not see it.
  winapi::clearAgentProblems();
  winapi::ScopedAgent scoped(&idle);
  EXPECT_EQ(run(), 0) << "closed as with the close box";
  ASSERT_EQ(winapi::agentProblems().size(), 1u);
  winapi::clearAgentProblems();
}

TEST_F(Dialogs, TemplatesByNumberAndTheActiveWindow) {
  struct CaptureAgent : winapi::UserAgent {
    winapi::DialogInfo info;
    HWND active = nullptr;
    // Window and active state have to be read here, while the dialog is up. The click is what ends
    // it, as the agent must not return with the dialog open.
    void onDialog(winapi::DialogSession& d) override {
      info = d.info();
      active = GetActiveWindow();
      d.click(IDCANCEL);
    }
    int onMessageBox(const winapi::MessageBoxInfo&) override { return 0; }
  } agent;
  winapi::ScopedAgent scoped(&agent);
  HWND host = GetActiveWindow();
  EXPECT_EQ(host, winapi::hostWindow());
  EXPECT_EQ(run(MAKEINTRESOURCEA(IDD_NUMBERED)), 0);
  // A template chosen by number is reported as "#" and the decimal number, a form the Windows
  // resource functions also accept as a name.
  EXPECT_EQ(agent.info.templateName, "#300");
  EXPECT_EQ(agent.info.caption, "Numbered");
  EXPECT_EQ(agent.info.fontName, "MS Sans Serif");
  EXPECT_EQ(agent.info.fontSize, 8);
  EXPECT_EQ(agent.info.owner, host);
  EXPECT_EQ(agent.active, agent.info.window) << "the dialog is active while it is up";
  EXPECT_EQ(state.activeAtInit, agent.info.window);
  EXPECT_EQ(GetActiveWindow(), host) << "and the host again afterwards";
  EXPECT_FALSE(IsWindow(agent.info.window)) << "destroyed when it ended";
  EXPECT_EQ(GetDlgItem(agent.info.window, IDC_NAME), nullptr);
}

// Reads the program makes while the dialog is up, as a dialog procedure would make them.
TEST_F(Dialogs, TextReadsAreBoundedAndLimitsApplyToTypingOnly) {
  struct ReadingAgent : winapi::UserAgent {
    // Problems are collected as text and checked once after run(), so one failed read does not
    // keep the later ones from being tried.
    std::vector<std::string> problems;
    void onDialog(winapi::DialogSession& d) override {
      HWND dialog = d.info().window;
      SetDlgItemTextA(dialog, IDC_NAME, "0123456789");  // longer than the limit of 5
      // The size includes the terminating zero: 11 holds all ten characters, 10 cuts the text to
      // nine, 4 gives "012" and 1 gives an empty string.
      for (int size : {11, 10, 4, 1}) {
        char buf[16];
        // The filler shows a write past the given size: buf[size] must still be 'x'. The largest
        // size, 11, stays inside the 16 bytes.
        std::memset(buf, 'x', sizeof buf);
        UINT n = GetDlgItemTextA(dialog, IDC_NAME, buf, size);
        int expected = std::min(10, size - 1);
        if (static_cast<int>(n) != expected ||
            std::string(buf) != std::string("0123456789", expected) || buf[size] != 'x')
          problems.push_back("GetDlgItemTextA with " + std::to_string(size));
        std::memset(buf, 'x', sizeof buf);
        LRESULT m =
            SendDlgItemMessageA(dialog, IDC_NAME, WM_GETTEXT, size, reinterpret_cast<LPARAM>(buf));
        if (m != expected || buf[size] != 'x')
          problems.push_back("WM_GETTEXT with " + std::to_string(size));
      }
      // Starts with text so that the check can tell an emptied buffer from an untouched one.
      char buf[4] = "abc";
      if (GetDlgItemTextA(dialog, 4242, buf, sizeof buf) != 0 || buf[0] != '\0')
        problems.push_back("a missing control must give an empty text");
      if (GetWindowTextLengthA(GetDlgItem(dialog, IDC_NAME)) != 10)
        problems.push_back("SetWindowText is not cut to the typing limit");
      // A control that is disabled while it has the focus loses it.
      SetFocus(GetDlgItem(dialog, IDC_FLAG));
      EnableWindow(GetDlgItem(dialog, IDC_FLAG), FALSE);
      if (GetFocus() != nullptr)
        problems.push_back("the disabled control kept the focus");
      if (!EnableWindow(GetDlgItem(dialog, IDC_FLAG), TRUE))
        problems.push_back("EnableWindow must report that the control was disabled");
      d.click(IDCANCEL);
    }
    int onMessageBox(const winapi::MessageBoxInfo&) override { return 0; }
  } agent;
  winapi::ScopedAgent scoped(&agent);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(agent.problems.empty()) << ::testing::PrintToString(agent.problems);
}

// The list-box messages the parameter prompt relies on: lines replaced by delete and insert
// keep the selection where Windows keeps it.
TEST_F(Dialogs, ListBoxMessages) {
  struct ListAgent : winapi::UserAgent {
    std::vector<std::string> log;
    void onDialog(winapi::DialogSession& d) override {
      HWND dialog = d.info().window;
      // text is the lParam: a string to add, the buffer LB_GETTEXT writes to, or null for messages
      // that need none.
      auto send = [&](UINT m, WPARAM w, const char* text = nullptr) {
        return SendDlgItemMessageA(dialog, IDC_LIST, m, w, reinterpret_cast<LPARAM>(text));
      };
      // Puts the whole list and its selection in one string, such as "a,b sel 1"; an empty list
      // without a selection gives " sel -1".
      auto items = [&] {
        std::string all;
        for (int i = 0; i < send(LB_GETCOUNT, 0); ++i) {
          char buf[64];
          send(LB_GETTEXT, i, buf);
          all += std::string(i ? "," : "") + buf;
        }
        return all + " sel " + std::to_string(send(LB_GETCURSEL, 0));
      };
      // Drops the two lines that the procedure added during WM_INITDIALOG.
      send(LB_RESETCONTENT, 0);
      log.push_back(items());
      send(LB_ADDSTRING, 0, "a");
      send(LB_ADDSTRING, 0, "b");
      send(LB_SETCURSEL, 1);
      log.push_back(items());
      send(LB_INSERTSTRING, 0, "first");  // before the selection: it moves along
      log.push_back(items());
      // Index -1 appends at the end. Index 9 in the next call lies beyond the four items, so it
      // returns -1 and changes nothing.
      send(LB_INSERTSTRING, static_cast<WPARAM>(-1), "last");
      LRESULT refused = send(LB_INSERTSTRING, 9, "x");
      log.push_back(std::to_string(refused) + " " + items());
      send(LB_DELETESTRING, 0);  // before the selection
      log.push_back(items());
      // Returns the number of items left, 2. Deleting the selected item leaves no selection
      // instead of moving it to a neighbour.
      LRESULT left = send(LB_DELETESTRING, 1);  // the selection
      log.push_back(std::to_string(left) + " " + items());
      log.push_back(std::to_string(send(LB_SETCURSEL, 7)) + " " +
                    std::to_string(send(LB_GETTEXTLEN, 7)) + " " +
                    std::to_string(send(LB_DELETESTRING, 7)));
      // Selects an item first so that there is something to clear. Clearing with -1 returns -1
      // even though it succeeds, so the return value alone does not show an error.
      send(LB_SETCURSEL, 0);
      LRESULT cleared = send(LB_SETCURSEL, static_cast<WPARAM>(-1));
      log.push_back(std::to_string(cleared) + " " + items());
      d.click(IDCANCEL);
    }
    int onMessageBox(const winapi::MessageBoxInfo&) override { return 0; }
  } agent;
  winapi::ScopedAgent scoped(&agent);
  run();
  std::vector<std::string> expected = {
      " sel -1",        "a,b sel 1",       "first,a,b sel 2", "-1 first,a,b,last sel 2",
      "a,b,last sel 1", "2 a,last sel -1", "-1 -1 -1",        "-1 a,last sel -1",
  };
  EXPECT_EQ(agent.log, expected);
  auto heard = commands();
  // The log does hold other WM_COMMAND entries, so only LBN_SELCHANGE from the list box is looked
  // for.
  EXPECT_TRUE(std::none_of(heard.begin(), heard.end(), [](const Heard& h) {
    return h.id == IDC_LIST && h.code == LBN_SELCHANGE;
  })) << "the program's changes send no LBN_SELCHANGE";
}

TEST_F(Dialogs, ControlsAsTheTemplateDescribesThem) {
  ScriptedUser user;
  // The user only cancels, so what was seen is the template plus the changes made during
  // WM_INITDIALOG, such as the text "init".
  user.onDialog("Test Dialog").cancel();
  run();
  auto seen = user.dialogsSeen();
  ASSERT_EQ(seen.size(), 1u);
  const auto& d = seen[0];
  EXPECT_EQ(d.templateName, "TEST_DLG");
  ASSERT_EQ(d.controls.size(), 15u);
  struct Expect {
    int id;
    const char* className;
    const char* text;
    bool enabled, visible;
    int x, y, cx, cy;
  } cases[] = {
      {IDC_NAME, "EDIT", "init", true, true, 50, 8, 80, 12},
      {IDC_HIDDEN, "EDIT", "", false, false, 221, 25, 80, 12},
      {IDC_APPLY, "BUTTON", "&Apply", true, true, 140, 8, 48,
       14},  // enabled by the name's EN_CHANGE
      {IDC_LIST, "LISTBOX", "", true, true, 80, 56, 100, 40},
      {IDC_FRAME, "STATIC", "", true, true, 4, 4, 190, 112},
      {IDC_CUSTOM, "BUTTON", "Custom", true, true, 10, 84, 60, 12},
  };
  for (auto& c : cases) {
    const auto* s = d.control(c.id);
    ASSERT_NE(s, nullptr) << c.id;
    EXPECT_EQ(s->className, c.className) << c.id;
    EXPECT_EQ(s->text, c.text) << c.id;
    EXPECT_EQ(s->enabled, c.enabled) << c.id;
    EXPECT_EQ(s->visible, c.visible) << c.id;
    EXPECT_EQ((std::vector<int>{s->x, s->y, s->cx, s->cy}),
              (std::vector<int>{c.x, c.y, c.cx, c.cy}))
        << c.id;
  }
  // The procedure returned TRUE from WM_INITDIALOG, which leaves the focus on the first tab stop.
  EXPECT_TRUE(d.control(IDC_NAME)->focused);
  // The mask drops the other style bits, so only the password style is tested.
  EXPECT_EQ(d.control(IDC_SECRET)->style & ES_PASSWORD, static_cast<unsigned long>(ES_PASSWORD));
}

}  // namespace
