// ScriptedUser: the person in front of the dialogs and message boxes of a test, on both
// platforms. A test says, per appearance of a dialog (matched by caption or by template
// name), what to do (type, check, select, click) and what to check or record; and what to
// answer to message boxes (by caption). Afterwards it reads what was seen.
//
// Everything is data: no callback runs inside a dialog procedure. The native build plays the
// script through the stand-in's user agent (ui_agent_native.cpp); the Win32 build drives the
// real dialog windows from a second thread (SetDlgItemText, BM_CLICK, LB_SETCURSEL with
// LBN_SELCHANGE), so the same test runs on both.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace xo::test {

struct Step {
  enum class Kind {
    Type,         // replace the text of edit `id` by `text`
    SetChecked,   // click check box `id` if its state is not `flag`
    Click,        // click button `id`
    Select,       // select item `index` of list box `id`
    DoubleClick,  // double-click item `index` of list box `id`
    Focus,        // give control `id` the focus
    Close,        // the close box
    Snapshot,     // record every control's state under `text`
    ExpectText,   // control `id` shows `text`
    ExpectEnabled,
    ExpectChecked,
    ExpectVisible,
    ExpectItems,      // list box `id` holds `items`
    ExpectSelection,  // list box `id` has item `index` selected (-1: none)
  };
  Kind kind = Kind::Click;
  int id = 0;
  int index = 0;
  bool flag = false;
  std::string text;
  std::vector<std::string> items;
};

std::string describe(const Step& step);

// The steps for one appearance of a dialog.
class DialogScript {
 public:
  DialogScript& type(int id, std::string text);
  DialogScript& check(int id);
  DialogScript& uncheck(int id);
  DialogScript& setChecked(int id, bool checked);
  DialogScript& click(int id);
  DialogScript& ok();      // click IDOK
  DialogScript& cancel();  // click IDCANCEL
  DialogScript& select(int id, int index);
  DialogScript& doubleClick(int id, int index);
  DialogScript& focus(int id);
  DialogScript& close();
  DialogScript& snapshot(std::string label);
  DialogScript& expectText(int id, std::string text);
  DialogScript& expectEnabled(int id, bool enabled = true);
  DialogScript& expectChecked(int id, bool checked = true);
  DialogScript& expectVisible(int id, bool visible = true);
  DialogScript& expectItems(int id, std::vector<std::string> items);
  DialogScript& expectSelection(int id, int index);

  const std::vector<Step>& steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
};

struct ControlState {
  int id = 0;
  std::string className;  // "BUTTON", "EDIT", "STATIC", "LISTBOX", ...
  std::string text;
  unsigned long style = 0;
  bool enabled = true;
  bool visible = true;
  bool focused = false;
  bool checked = false;
  std::vector<std::string> items;
  int selection = -1;
  std::vector<int> tabStops;         // as set by LB_SETTABSTOPS, in dialog units
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogState {
  std::string label;  // the snapshot's label; "" for the state at appearance
  std::string caption;
  std::string templateName;  // native only: upper-case name or "#id"
  std::vector<ControlState> controls;
  const ControlState* control(int id) const;
};

struct ShownMessageBox {
  std::string caption;
  std::string text;
  unsigned type = 0;
  int answer = 0;
};

class ScriptedUser {
 public:
  ScriptedUser();   // takes charge of dialogs and message boxes
  ~ScriptedUser();  // gives them back
  ScriptedUser(const ScriptedUser&) = delete;
  ScriptedUser& operator=(const ScriptedUser&) = delete;

  // Scripts are used in the order given, one per appearance of a matching dialog. A dialog
  // still open after its script takes the next script for it; with none left it is closed
  // and a failure recorded. A dialog without any script is cancelled and recorded.
  // A person sees the caption, and so do both platforms: prefer onDialog. A real window does
  // not carry its template's name, so on Win32 onTemplate matches the caption the template
  // declares (found in the loaded modules' resources).
  DialogScript& onDialog(const std::string& caption);
  DialogScript& onTemplate(const std::string& templateName);

  // Message boxes with this caption get these answers in turn; the last one repeats. Boxes
  // without an answer get their default button.
  void answerMessageBox(const std::string& caption, int answer);
  void answerMessageBox(const std::string& caption, std::vector<int> answers);

  std::vector<DialogState> dialogsSeen() const;  // each dialog as it appeared
  std::vector<std::string> captionsSeen() const;
  std::vector<DialogState> snapshots() const;
  const DialogState* snapshot(const std::string& label) const;  // valid until the next dialog
  std::vector<ShownMessageBox> messageBoxes() const;
  std::vector<std::string> failures() const;  // refused actions, failed expectations, ...
  size_t scriptsLeft() const;                 // scripts no dialog used
  bool clean() const;                         // no failures and no unused scripts
  std::string report() const;                 // what went wrong, for an assertion message

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace xo::test
