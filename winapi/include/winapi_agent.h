/*
 * The user agent: who sits in front of the stand-in's dialogs and message boxes.
 *
 * Builds that are not Windows have no screen. A modal dialog runs its dialog procedure as
 * Windows would (WM_INITDIALOG, then WM_COMMAND notifications), and in place of a person the
 * installed agent is told that the dialog is up. The agent looks at the controls and acts on
 * them like a person: focus, type, check, select, click. Every action goes through the
 * control and the dialog procedure exactly as the matching user input would on Windows. A
 * message box asks the agent for the button pressed.
 *
 * Without an agent a dialog cannot be created (DialogBoxParamA returns -1 and the procedure
 * never runs) and a message box returns its default button.
 *
 * Stand-in only (C++). Tests reach it through tests/support's ScriptedUser; host/ installs its
 * own agent.
 */
#ifndef XO_WINAPI_AGENT_H
#define XO_WINAPI_AGENT_H

#include <windows.h>

#include <string>
#include <vector>

namespace winapi {

// What the agent sees of one control, as a snapshot.
struct WINAPI_EXPORT ControlInfo {
  HWND window = nullptr;
  int id = 0;
  std::string className;  // "BUTTON", "EDIT", "STATIC", "LISTBOX", or the template's class
  std::string text;       // window text (an edit's content; a password box's too)
  uint32_t style = 0;
  uint32_t exStyle = 0;
  bool enabled = true;
  bool visible = true;
  bool focused = false;
  int checkState = BST_UNCHECKED;        // check boxes
  int textLimit = 0;                     // edits: the EM_LIMITTEXT limit
  std::vector<std::string> items;        // list boxes, in display order
  int selection = -1;                    // list boxes: selected index, -1 for none
  std::vector<int> tabStops;             // list boxes: as set by LB_SETTABSTOPS, in dialog units
  int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units, from the template

  bool isEdit() const;
  bool isListBox() const;
  bool isPushButton() const;  // push and default push buttons
  bool isCheckBox() const;    // any check box kind
  bool checked() const { return checkState == BST_CHECKED; }
};

struct WINAPI_EXPORT DialogInfo {
  HWND window = nullptr;
  HMODULE module = nullptr;
  std::string templateName;  // upper-case name, or "#<id>" for a numbered template
  std::string caption;       // current window text
  std::string fontName;
  uint16_t fontSize = 0;
  uint32_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  HWND owner = nullptr;
  std::vector<ControlInfo> controls;         // template order
  const ControlInfo* control(int id) const;  // first control with the id, or nullptr
};

// The outcome of an agent action. A refused action (disabled or hidden control, no such
// control, wrong kind, dialog already ended) leaves everything unchanged.
struct ActionResult {
  bool ok = true;
  std::string error;
  explicit operator bool() const { return ok; }
  static ActionResult failure(std::string why) { return {false, std::move(why)}; }
};

// The open dialog, as the agent acts on it. Valid during UserAgent::onDialog only.
class DialogSession {
 public:
  virtual ~DialogSession() = default;
  virtual DialogInfo info() const = 0;
  virtual bool ended() const = 0;
  virtual INT_PTR result() const = 0;  // the EndDialog value, once ended

  // Gives the control the keyboard focus (EN_SETFOCUS for an edit, EN_KILLFOCUS for the edit
  // that had it).
  virtual ActionResult focus(int id) = 0;
  // Focuses the edit, selects its whole text and types `text` over it: one EN_CHANGE per
  // character (one for the deletion when `text` is empty); characters beyond the edit's limit
  // are refused as the edit refuses them.
  virtual ActionResult type(int id, const std::string& text) = 0;
  // Clicks a button or check box: it takes the focus, an automatic check box toggles, and the
  // dialog procedure receives WM_COMMAND (id, BN_CLICKED).
  virtual ActionResult click(int id) = 0;
  // Clicks a check box only when its state differs from `checked`.
  virtual ActionResult setChecked(int id, bool checked) = 0;
  // Clicks item `index` of a list box: it takes the focus and the selection; a list box with
  // LBS_NOTIFY sends LBN_SELCHANGE.
  virtual ActionResult select(int id, int index) = 0;
  // Double-clicks item `index`: as select, then LBN_DBLCLK.
  virtual ActionResult doubleClick(int id, int index) = 0;
  // The close box or Escape: WM_CLOSE, which the dialog manager turns into IDCANCEL.
  virtual ActionResult close() = 0;
};

struct MessageBoxInfo {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT type = 0;
  int answer = 0;  // filled in once answered
};

class UserAgent {
 public:
  virtual ~UserAgent() = default;
  // A modal dialog is up (WM_INITDIALOG has run). Act on it and return once it has ended.
  // If it is still open on return, the dialog manager records a problem (agentProblems) and
  // closes it as the close box would, then ends it with IDCANCEL if the procedure did not.
  virtual void onDialog(DialogSession& dialog) = 0;
  // A message box is up; return the button pressed (IDOK, IDYES, ...). 0, or a button the box
  // does not have, counts as its default button and is recorded as a problem.
  virtual int onMessageBox(const MessageBoxInfo& box) = 0;
};

// The agent in charge (one at a time); nullptr removes it. Returns the previous one.
WINAPI_EXPORT UserAgent* installAgent(UserAgent* agent);
WINAPI_EXPORT UserAgent* installedAgent();

class ScopedAgent {
 public:
  explicit ScopedAgent(UserAgent* agent) : previous_(installAgent(agent)) {}
  ~ScopedAgent() { installAgent(previous_); }
  ScopedAgent(const ScopedAgent&) = delete;
  ScopedAgent& operator=(const ScopedAgent&) = delete;

 private:
  UserAgent* previous_;
};

// Every message box shown since the last clear, with the answer it got.
WINAPI_EXPORT std::vector<MessageBoxInfo> messageBoxLog();
WINAPI_EXPORT void clearMessageBoxLog();

// Things the agent did that a person could not have done, or left undone (a dialog left
// open, an answer the box did not offer). Tests check that this stays empty.
WINAPI_EXPORT std::vector<std::string> agentProblems();
WINAPI_EXPORT void clearAgentProblems();

// The host's window: what GetActiveWindow returns while no dialog is up. nullptr restores
// the stand-in's fixed host window.
WINAPI_EXPORT void setHostWindow(HWND window);
WINAPI_EXPORT HWND hostWindow();

// The default button of a message box of `type` (MB_OK ... with MB_DEFBUTTONn).
WINAPI_EXPORT int defaultMessageBoxButton(UINT type);

// The standard cursors LoadCursorA(NULL, IDC_...) hands out, and the current one.
WINAPI_EXPORT HCURSOR standardCursor(LPCSTR id);

}  // namespace winapi

#endif
