// The scripted user on real Windows dialogs: what a script does reaches the dialog procedure
// as a person's input would, what the dialog shows is read back, and what cannot be done or
// was left undone is reported. The dialog here records what its procedure received.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent_dialog_ids.h"
#include "scripted_user.h"

namespace {

using xo::test::DialogState;
using xo::test::ScriptedUser;

// What the test dialog's procedure saw.
struct Seen {
  int nameChanges = 0;
  std::vector<int> selections;  // LBN_SELCHANGE, the selected item
  std::vector<int> doubleClicks;
  std::string name, secret;
  bool flag = false;
  // 0 is no button's ID, so it means that no box was answered.
  int askAnswer = 0;
};
// Shared by the dialog procedure and the tests. The dialog is modal, so a test reads it once
// showAgentDialog has returned and finds the finished record.
Seen seen;

// Returning FALSE leaves a message to the dialog manager. The close box depends on that: the
// unhandled WM_CLOSE makes the manager post the IDCANCEL command, which comes back here as
// WM_COMMAND.
INT_PTR CALLBACK agentProc(HWND dialog, UINT message, WPARAM w, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      SetDlgItemTextA(dialog, IDC_AGENT_NAME, "start");
      // Limits what can be typed, not what SetDlgItemTextA sets. "SCOTT" with its 5 characters
      // fits within the 8.
      SendDlgItemMessageA(dialog, IDC_AGENT_NAME, EM_LIMITTEXT, 8, 0);
      INT stop = 60;
      SendDlgItemMessageA(dialog, IDC_AGENT_LIST, LB_SETTABSTOPS, 1,
                          reinterpret_cast<LPARAM>(&stop));
      for (const char* item : {"alpha", "beta", "gamma"})
        SendDlgItemMessageA(dialog, IDC_AGENT_LIST, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(item));
      // Comes after the controls are filled, because setting the edit's text can itself raise
      // EN_CHANGE. Resetting last lets nameChanges count from 0 for the script's input, and clears
      // what an earlier dialog left.
      seen = Seen{};
      return TRUE;
    }
    case WM_COMMAND: {
      int id = LOWORD(w), code = HIWORD(w);
      // The list box has already moved its selection when it notifies, so this is the newly chosen
      // item; with nothing selected it is LB_ERR, -1.
      int selected =
          static_cast<int>(SendDlgItemMessageA(dialog, IDC_AGENT_LIST, LB_GETCURSEL, 0, 0));
      if (id == IDC_AGENT_NAME && code == EN_CHANGE)
        ++seen.nameChanges;
      if (id == IDC_AGENT_LIST && code == LBN_SELCHANGE)
        seen.selections.push_back(selected);
      if (id == IDC_AGENT_LIST && code == LBN_DBLCLK)
        seen.doubleClicks.push_back(selected);
      // Posted, not sent: the click's handler returns first and the dialog ends only when a later
      // message is processed. PostedEndingsCountAsTheEndOfTheScript needs this delay.
      if (id == IDC_AGENT_POST_OK)
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
      // MessageBoxA returns only with an answer, so askAnswer is set before this command is
      // finished.
      if (id == IDC_AGENT_ASK)
        seen.askAnswer = MessageBoxA(dialog, "Proceed?", "Question", MB_YESNO | MB_ICONQUESTION);
      // OK and Cancel both record the controls, so the fields are filled after a cancelled dialog
      // too. The id passed to EndDialog becomes the result of DialogBoxParamA.
      if (id == IDOK || id == IDCANCEL) {
        char text[64] = {};
        GetDlgItemTextA(dialog, IDC_AGENT_NAME, text, sizeof text);
        seen.name = text;
        GetDlgItemTextA(dialog, IDC_AGENT_SECRET, text, sizeof text);
        seen.secret = text;
        seen.flag = IsDlgButtonChecked(dialog, IDC_AGENT_FLAG) == BST_CHECKED;
        EndDialog(dialog, id);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

INT_PTR showAgentDialog() {
  return DialogBoxParamA(GetModuleHandleA(nullptr), "AGENT_DLG", nullptr, agentProc, 0);
}

TEST(ScriptedUserWin32, ActionsReachTheProcedureAsAPersonsInputWould) {
  ScriptedUser user;
  user.onDialog("Agent Test")
      .expectText(IDC_AGENT_NAME, "start")
      .type(IDC_AGENT_NAME, "SCOTT")
      .type(IDC_AGENT_SECRET, "tiger")
      .check(IDC_AGENT_FLAG)
      .check(IDC_AGENT_FLAG)  // already checked: no second click
      .select(IDC_AGENT_LIST, 2)
      .doubleClick(IDC_AGENT_LIST, 1)
      .expectSelection(IDC_AGENT_LIST, 1)
      .expectChecked(IDC_AGENT_FLAG)
      .ok();
  EXPECT_EQ(showAgentDialog(), IDOK);
  EXPECT_TRUE(user.clean()) << user.report();
  EXPECT_EQ(seen.name, "SCOTT");
  EXPECT_EQ(seen.secret, "tiger");
  EXPECT_TRUE(seen.flag);
  // "start" is replaced without a change of its own: S, C, O, T and T give the 5. Clearing the
  // edit in a separate step would add a sixth.
  EXPECT_EQ(seen.nameChanges, 5) << "one change per typed character";
  // select gives the 2. The double click first selects item 1, which gives the second entry, and
  // then sends LBN_DBLCLK for the same item.
  EXPECT_EQ(seen.selections, (std::vector<int>{2, 1}));
  EXPECT_EQ(seen.doubleClicks, (std::vector<int>{1}));
}

TEST(ScriptedUserWin32, TheDialogIsSeenAsItAppearedWithItsTemplate) {
  ScriptedUser user;
  user.onTemplate("AGENT_DLG").cancel();
  EXPECT_EQ(showAgentDialog(), IDCANCEL);
  EXPECT_TRUE(user.clean()) << user.report();
  std::vector<DialogState> dialogs = user.dialogsSeen();
  // An ASSERT, as the lines below index dialogs[0]; the same holds for the null checks before name
  // and list are used.
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, "Agent Test");
  EXPECT_EQ(dialogs[0].templateName, "AGENT_DLG");
  const auto* name = dialogs[0].control(IDC_AGENT_NAME);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->className, "EDIT");
  EXPECT_EQ(name->text, "start");
  EXPECT_EQ((std::vector<int>{name->x, name->y, name->cx, name->cy}),
            (std::vector<int>{8, 8, 80, 12}));
  const auto* list = dialogs[0].control(IDC_AGENT_LIST);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->items, (std::vector<std::string>{"alpha", "beta", "gamma"}));
  // The procedure adds items but selects none, so the list starts at -1.
  EXPECT_EQ(list->selection, -1);
  EXPECT_EQ(list->tabStops, (std::vector<int>{60}));
  EXPECT_FALSE(dialogs[0].control(IDC_AGENT_DISABLED)->enabled);
  EXPECT_FALSE(dialogs[0].control(IDC_AGENT_HIDDEN)->visible);
}

// Ways a dialog ends that the dialog manager or the procedure posts: the script must not take
// them for a dialog left open.
TEST(ScriptedUserWin32, PostedEndingsCountAsTheEndOfTheScript) {
  struct Case {
    const char* what;
    bool viaPostedOk;
    INT_PTR result;
  } const cases[] = {{"the close box", false, IDCANCEL}, {"a posted OK", true, IDOK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new user for each case keeps one case's report out of the next.
    ScriptedUser user;
    if (c.viaPostedOk)
      user.onDialog("Agent Test").click(IDC_AGENT_POST_OK);
    else
      user.onDialog("Agent Test").close();
    EXPECT_EQ(showAgentDialog(), c.result);
    EXPECT_TRUE(user.clean()) << user.report();
  }
}

TEST(ScriptedUserWin32, WhatAPersonCouldNotDoIsReported) {
  struct Case {
    const char* what;
    // The generic lambdas capture nothing, so they convert to this plain function pointer, with
    // auto& becoming DialogScript&.
    void (*script)(xo::test::DialogScript&);
    const char* reported;
  } const cases[] = {
      {"a disabled button", [](auto& s) { s.click(IDC_AGENT_DISABLED).cancel(); }, "is disabled"},
      {"a hidden edit", [](auto& s) { s.type(IDC_AGENT_HIDDEN, "x").cancel(); }, "is hidden"},
      {"no such control", [](auto& s) { s.click(999).cancel(); }, "no control 999"},
      {"an item past the end", [](auto& s) { s.select(IDC_AGENT_LIST, 3).cancel(); }, "no item 3"},
      {"a wrong expectation", [](auto& s) { s.expectText(IDC_AGENT_NAME, "other").cancel(); },
       "text is \"start\""},
      {"typing into a button", [](auto& s) { s.type(IDOK, "x").cancel(); }, "is no edit"},
      {"left open", [](auto& s) { s.type(IDC_AGENT_NAME, "x"); }, "still open after its script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUser user;
    c.script(user.onDialog("Agent Test"));
    // Holds for each case, including the last, whose script has no ending of its own: the user has
    // to cancel that dialog, or this call would never return. Item 3 is past the end because the
    // three items are numbered 0 to 2.
    EXPECT_EQ(showAgentDialog(), IDCANCEL);
    std::string report = user.report();
    EXPECT_NE(report.find(c.reported), std::string::npos) << report;
  }
}

TEST(ScriptedUserWin32, ADialogWithoutAScriptIsCancelledAndReported) {
  ScriptedUser user;
  EXPECT_EQ(showAgentDialog(), IDCANCEL);
  EXPECT_FALSE(user.clean());
  EXPECT_NE(user.report().find("appeared without a script"), std::string::npos) << user.report();
}

TEST(ScriptedUserWin32, MessageBoxesGetTheScriptedAnswersInTurn) {
  ScriptedUser user;
  // The box opened inside the dialog takes IDNO, the first direct call takes IDYES, and the second
  // direct call finds the list used up and gets IDYES again.
  user.answerMessageBox("Question", std::vector<int>{IDNO, IDYES});
  user.answerMessageBox("Odd", IDRETRY);  // a button an OK box does not have
  user.onDialog("Agent Test").click(IDC_AGENT_ASK).ok();
  EXPECT_EQ(showAgentDialog(), IDOK);
  EXPECT_EQ(seen.askAnswer, IDNO);
  // The last answer repeats; a box without answers gets its default button.
  EXPECT_EQ(MessageBoxA(nullptr, "again", "Question", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "again", "Question", MB_YESNO), IDYES);
  // MB_DEFBUTTON2 picks index 1 of Yes, No, Cancel, hence IDNO.
  EXPECT_EQ(MessageBoxA(nullptr, "x", "Unscripted", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
  // IDRETRY is not among the buttons of an MB_OK box, so the default is returned and the mismatch
  // goes into the report.
  EXPECT_EQ(MessageBoxA(nullptr, "x", "Odd", MB_OK), IDOK);
  auto boxes = user.messageBoxes();
  // One box from the dialog's button and four from the direct calls, in the order they appeared.
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0].caption, "Question");
  EXPECT_EQ(boxes[0].text, "Proceed?");
  EXPECT_EQ(boxes[0].type, static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_NE(user.report().find("has no button"), std::string::npos) << user.report();
}

// Nobody there, as natively without an agent: no dialog, and the default button of each box.
TEST(ScriptedUserWin32, WithoutAScriptedUserNoDialogIsMadeAndBoxesGetTheirDefault) {
  seen = Seen{};
  // A marker: WM_INITDIALOG would replace the whole record and erase it, so finding it intact
  // shows that the dialog was never initialised.
  seen.name = "proc never ran";
  EXPECT_EQ(showAgentDialog(), -1);
  EXPECT_EQ(seen.name, "proc never ran");
  // MB_DEFBUTTON3 picks index 2 of Yes, No, Cancel, hence IDCANCEL.
  EXPECT_EQ(MessageBoxA(nullptr, "x", "Nobody", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
  EXPECT_EQ(MessageBoxA(nullptr, "x", "Nobody", MB_OK), IDOK);
}

// A fixture's user and a test's own user: the newer one is in charge until it leaves.
TEST(ScriptedUserWin32, TheNewestUserIsInChargeUntilItLeaves) {
  ScriptedUser outer;
  {
    ScriptedUser inner;
    inner.onDialog("Agent Test").cancel();
    inner.answerMessageBox("Question", IDNO);
    EXPECT_EQ(showAgentDialog(), IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "x", "Question", MB_YESNO), IDNO);
    EXPECT_TRUE(inner.clean()) << inner.report();
  }
  // Scripted only after inner is gone, so this dialog can be answered only if outer has taken over
  // again.
  outer.onDialog("Agent Test").ok();
  EXPECT_EQ(showAgentDialog(), IDOK);
  EXPECT_TRUE(outer.clean()) << outer.report();
  EXPECT_TRUE(outer.messageBoxes().empty());
  // The dialog and the box shown while inner was in charge must not appear in outer's records,
  // which leaves one dialog and no boxes.
  EXPECT_EQ(outer.dialogsSeen().size(), 1u);
}

}  // namespace
