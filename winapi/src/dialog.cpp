// The dialog manager: modal dialogs made from a module's templates, their controls, the
// messages the controls answer and the notifications they send to the dialog procedure, and
// the agent session that plays the person in front of the dialog.
//
// Notifications follow Windows: an edit sends EN_CHANGE whenever its text changes, also
// through SetWindowText/SetDlgItemText; EN_SETFOCUS/EN_KILLFOCUS when it gains or loses the
// focus; a list box with LBS_NOTIFY sends LBN_SELCHANGE only for a selection the user makes,
// never for LB_SETCURSEL; buttons send BN_CLICKED when clicked (or sent BM_CLICK).
#include "internal.h"

#include <winapi_agent.h>

#include <strings.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace winapi {

namespace {

// Holds for typed text until the program sends EM_LIMITTEXT. Text set by the program is not
// measured against it.
constexpr int DefaultEditLimit = 30000;
constexpr int MaxEditLimit = 0x7FFFFFFE;
// The same values as LBN_SETFOCUS and LBN_KILLFOCUS in windows.h; the two pairs have to agree.
constexpr int LbnSetFocus = 4;
constexpr int LbnKillFocus = 5;

// Set once from the class name, so that the message code can switch on a value and not compare
// strings each time.
enum class Kind { Dialog, Edit, Button, Static, ListBox, Other, Host };

// One structure serves dialogs, controls and the host window, and the kind tells which groups of
// members count. A dialog owns its controls through children; parent and focus are plain pointers
// into that tree. The tree is one level deep, since templates list controls only.
struct Window {
  Kind kind = Kind::Other;
  Window* parent = nullptr;
  std::vector<std::unique_ptr<Window>> children;
  std::string className;
  int id = 0;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  std::string text;
  bool enabled = true;
  bool visible = true;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  // Buttons.
  int check = BST_UNCHECKED;
  // Edits.
  int limit = DefaultEditLimit;
  // List boxes.
  std::vector<std::string> items;
  // An index into items, or -1 for no selection. Each insertion and deletion has to shift it, so
  // that it stays on the same item.
  int selection = -1;
  std::vector<int> tabStops;
  // Dialogs.
  DLGPROC proc = nullptr;
  HMODULE module = nullptr;
  // Kept as the caller passed it and handed back by GetParent; it is not looked up or checked
  // here.
  HWND owner = nullptr;
  std::string templateName;
  std::string fontName;
  uint16_t fontSize = 0;
  // One of this dialog's own children, or null when no control has the focus.
  Window* focus = nullptr;
  // Ending only sets this mark. The windows stay valid until DialogBoxParamA takes the dialog
  // down, so code that has called the dialog procedure must look at it again.
  bool ended = false;
  INT_PTR result = 0;
};

// Every handle handed out for a dialog or control is in this set until destroy removes it. A stale
// handle can thus be detected by comparing addresses, without reading through it. Being a local
// static, the set is built at first use, whatever order the globals are set up in.
std::set<Window*>& liveWindows() {
  static std::set<Window*> windows;
  return windows;
}

// Built once and never freed. It is not entered in liveWindows, so IsWindow compares with it
// separately.
Window* hostWindowObject() {
  static Window host = [] {
    Window w;
    w.kind = Kind::Host;
    w.className = "XO_HOST";
    w.text = "Quillon Reports";
    return w;
  }();
  return &host;
}

HWND chosenHost = nullptr;
// A stack, because a dialog procedure may open another dialog while its own is still running.
std::vector<Window*> activeDialogs;  // innermost last
std::vector<std::string> problems;

HWND handleOf(Window* w) {
  return reinterpret_cast<HWND>(w);
}

// Every call that takes a handle goes through here before using it. Null and unknown handles set
// the last error and give null, so callers need only return their failure value.
Window* asWindow(HWND hwnd) {
  Window* w = reinterpret_cast<Window*>(hwnd);
  if (!w || !liveWindows().count(w)) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return w;
}

// For a control the parent is the dialog itself, since controls have no controls of their own.
Window* dialogOf(Window* w) {
  return w->kind == Kind::Dialog ? w : w->parent;
}

Window* child(Window* dialog, int id) {
  if (!dialog)
    return nullptr;
  // When several controls share an id, the first in template order is found and the others cannot
  // be reached by id.
  for (auto& c : dialog->children) {
    if (c->id == id)
      return c.get();
  }
  return nullptr;
}

// Class names are compared without regard to case, as Windows does. An unknown class still becomes
// a window, which has text but answers no messages specific to a control.
Kind kindOf(const std::string& className) {
  if (equalsIgnoreCase(className.c_str(), "EDIT"))
    return Kind::Edit;
  if (equalsIgnoreCase(className.c_str(), "BUTTON"))
    return Kind::Button;
  if (equalsIgnoreCase(className.c_str(), "STATIC"))
    return Kind::Static;
  if (equalsIgnoreCase(className.c_str(), "LISTBOX"))
    return Kind::ListBox;
  return Kind::Other;
}

uint32_t buttonType(const Window* w) {
  return w->style & BS_TYPEMASK;
}
// The kind must be tested as well, because the same low style bits mean something else on an edit
// or a list box.
bool isCheckBox(const Window* w) {
  uint32_t t = buttonType(w);
  return w->kind == Kind::Button &&
         (t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE);
}
bool isPushButton(const Window* w) {
  uint32_t t = buttonType(w);
  return w->kind == Kind::Button && (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON);
}

// Sends a notification to the control's dialog procedure as WM_COMMAND.
void notify(Window* control, int code) {
  // The call below runs the dialog procedure at once, inside this one. It may end the dialog,
  // change any control or open a further dialog, so callers must not rely on what they read
  // before. For id 101 and EN_CHANGE the wParam is 0x03000065.
  Window* dialog = control->parent;
  if (!dialog || !dialog->proc)
    return;
  dialog->proc(handleOf(dialog), WM_COMMAND, MAKEWPARAM(control->id, code),
               reinterpret_cast<LPARAM>(handleOf(control)));
}

void sendFocusNotification(Window* w, bool gained) {
  if (!w || !liveWindows().count(w))
    return;
  // Edits report focus changes regardless of style, list boxes only with LBS_NOTIFY, and other
  // kinds stay silent.
  if (w->kind == Kind::Edit)
    notify(w, gained ? EN_SETFOCUS : EN_KILLFOCUS);
  else if (w->kind == Kind::ListBox && (w->style & LBS_NOTIFY))
    notify(w, gained ? LbnSetFocus : LbnKillFocus);
}

Window* setFocusTo(Window* dialog, Window* w) {
  Window* previous = dialog->focus;
  // Setting the focus where it already is sends nothing, so clicking or typing twice in one
  // control does not repeat the notifications.
  if (previous == w)
    return previous;
  // The focus moves before either notification, so a handler that asks GetFocus already sees the
  // new control. The loser is told first, then the winner.
  dialog->focus = w;
  sendFocusNotification(previous, false);
  sendFocusNotification(w, true);
  return previous;
}

// Changing an edit's text, from the program or the user: EN_CHANGE follows.
void setEditText(Window* w, std::string text) {
  // The text is stored before the notification, so the handler reads the new value. No comparison
  // with the old text is made: a handler that sets its own edit again gets another EN_CHANGE and
  // must guard against endless recursion.
  w->text = std::move(text);
  notify(w, EN_CHANGE);
}

void setText(Window* w, const char* text) {
  // A null pointer is taken as an empty text.
  std::string t = text ? text : "";
  if (w->kind == Kind::Edit)
    setEditText(w, t);
  else
    w->text = t;
}

size_t copyText(const std::string& text, char* out, int size) {
  // A negative size has to be stopped here, as it would turn into a huge number when converted to
  // size_t.
  if (!out || size <= 0)
    return 0;
  return copyBounded(out, static_cast<size_t>(size), text.c_str(), text.size());
}

LRESULT listBoxMessage(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  // Taken before any change, so LB_DELETESTRING can return the number of items left as count - 1.
  auto count = static_cast<int>(w->items.size());
  switch (message) {
    case LB_ADDSTRING: {
      std::string item = lParam ? reinterpret_cast<const char*>(lParam) : "";
      auto at = w->items.end();
      if (w->style & LBS_SORT) {
        // Finds the first item that sorts after the new one, ignoring case. Equal items therefore
        // keep the order in which they were added: "b" added to a, B, c lands at index 2.
        at = std::find_if(w->items.begin(), w->items.end(), [&](const std::string& other) {
          return strcasecmp(other.c_str(), item.c_str()) > 0;
        });
      }
      // Worked out before the insertion, which makes the iterator invalid.
      int index = static_cast<int>(at - w->items.begin());
      w->items.insert(at, item);
      // An item put at or before the selected one pushes it down: with selection 2 and an
      // insertion at 1 the selection becomes 3. With no selection (-1) the test is never true.
      if (w->selection >= index)
        ++w->selection;
      return index;
    }
    case LB_INSERTSTRING: {
      int index = static_cast<int>(wParam);
      // Index -1 means append, and an index equal to the count does the same. The position is used
      // as given even when the list has LBS_SORT.
      if (index == -1)
        index = count;
      if (index < 0 || index > count)
        return LB_ERR;
      w->items.insert(w->items.begin() + index,
                      lParam ? reinterpret_cast<const char*>(lParam) : "");
      if (w->selection >= index)
        ++w->selection;
      return index;
    }
    case LB_DELETESTRING: {
      int index = static_cast<int>(wParam);
      if (index < 0 || index >= count)
        return LB_ERR;
      w->items.erase(w->items.begin() + index);
      // Deleting the selected item leaves nothing selected; deleting one above it moves the
      // selection up by one.
      if (w->selection == index)
        w->selection = -1;
      else if (w->selection > index)
        --w->selection;
      return count - 1;
    }
    case LB_RESETCONTENT:
      w->items.clear();
      w->selection = -1;
      return 0;
    case LB_SETCURSEL: {
      int index = static_cast<int>(wParam);
      // Clearing the selection succeeds but still answers LB_ERR, as on Windows. An index out of
      // range gives the same answer and leaves the selection alone.
      if (index == -1) {
        w->selection = -1;
        return LB_ERR;
      }
      if (index < 0 || index >= count)
        return LB_ERR;
      w->selection = index;
      return index;
    }
    case LB_GETCURSEL:
      return w->selection < 0 ? LB_ERR : w->selection;
    case LB_GETTEXT: {
      int index = static_cast<int>(wParam);
      if (index < 0 || index >= count || !lParam)
        return LB_ERR;
      // As on Windows the caller's buffer must hold LB_GETTEXTLEN + 1 characters.
      const std::string& item = w->items[static_cast<size_t>(index)];
      std::copy(item.begin(), item.end(), reinterpret_cast<char*>(lParam));
      reinterpret_cast<char*>(lParam)[item.size()] = '\0';
      return static_cast<LRESULT>(item.size());
    }
    case LB_GETTEXTLEN: {
      int index = static_cast<int>(wParam);
      if (index < 0 || index >= count)
        return LB_ERR;
      return static_cast<LRESULT>(w->items[static_cast<size_t>(index)].size());
    }
    case LB_GETCOUNT:
      return count;
    case LB_SETTABSTOPS: {
      // Without LBS_USETABSTOPS the stops are refused and the earlier ones kept. Accepted stops
      // are stored unscaled, for the agent to read in ControlInfo.
      if (!(w->style & LBS_USETABSTOPS))
        return FALSE;
      int n = static_cast<int>(wParam);
      const int* stops = reinterpret_cast<const int*>(lParam);
      if (n < 0 || (n > 0 && !stops))
        return FALSE;
      w->tabStops.assign(stops, stops + n);
      return TRUE;
    }
  }
  return 0;
}

// Declared ahead because BM_CLICK below leads to it, while its definition follows further down.
void clickButton(Window* w);

LRESULT controlMessage(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  // The text messages are the same for every kind of control, so they are answered before the
  // split by kind.
  switch (message) {
    case WM_SETTEXT:
      setText(w, reinterpret_cast<const char*>(lParam));
      return TRUE;
    case WM_GETTEXT:
      return static_cast<LRESULT>(
          copyText(w->text, reinterpret_cast<char*>(lParam), static_cast<int>(wParam)));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
  }
  if (w->kind == Kind::ListBox)
    return listBoxMessage(w, message, wParam, lParam);
  if (w->kind == Kind::Edit) {
    switch (message) {
      case EM_LIMITTEXT:
        // A limit of 0 asks for the largest one. Lowering the limit does not shorten text that is
        // already there.
        w->limit =
            wParam == 0 ? MaxEditLimit : static_cast<int>(std::min<WPARAM>(wParam, MaxEditLimit));
        return 0;
      case EM_GETLIMITTEXT:
        return w->limit;
      case EM_SETSEL:
        return TRUE;
      case EM_GETSEL:
        // Reports the whole text as selected, which fits Session::type, where typing replaces what
        // was there.
        return MAKELONG(0, w->text.size());
    }
    return 0;
  }
  if (w->kind == Kind::Button) {
    switch (message) {
      case BM_GETCHECK:
        return isCheckBox(w) ? w->check : BST_UNCHECKED;
      case BM_SETCHECK:
        // Setting the state from the program sends no BN_CLICKED, and buttons that are not check
        // boxes ignore it.
        if (isCheckBox(w))
          w->check = static_cast<int>(wParam);
        return 0;
      case BM_GETSTATE:
        return isCheckBox(w) ? w->check : 0;
      case BM_CLICK:
        // A disabled or hidden button swallows the click without any notification.
        if (w->enabled && w->visible)
          clickButton(w);
        return 0;
    }
  }
  return 0;
}

void endDialog(Window* dialog, INT_PTR result) {
  dialog->ended = true;
  dialog->result = result;
}

LRESULT dialogMessage(Window* dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The procedure is asked first, and a nonzero answer is returned as the message's result, so it
  // can take over even WM_SETTEXT.
  INT_PTR handled = dialog->proc ? dialog->proc(handleOf(dialog), message, wParam, lParam) : FALSE;
  if (handled)
    return handled;
  // What the default dialog procedure does with what the procedure left alone.
  switch (message) {
    case WM_CLOSE: {
      Window* cancel = child(dialog, IDCANCEL);
      // Closing acts like pressing Cancel. A dialog without such a button still gets the command,
      // with a null handle; one whose button is disabled gets nothing and stays open.
      if (!cancel || cancel->enabled) {
        dialog->proc(handleOf(dialog), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(cancel ? handleOf(cancel) : nullptr));
      }
      return 0;
    }
    case WM_SETTEXT:
      dialog->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      return TRUE;
    case WM_GETTEXT:
      return static_cast<LRESULT>(
          copyText(dialog->text, reinterpret_cast<char*>(lParam), static_cast<int>(wParam)));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(dialog->text.size());
  }
  return 0;
}

LRESULT sendMessage(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (w->kind == Kind::Dialog)
    return dialogMessage(w, message, wParam, lParam);
  if (w->kind == Kind::Host)
    return 0;
  return controlMessage(w, message, wParam, lParam);
}

// A click: push buttons and check boxes take the focus; an automatic check box toggles; the
// dialog procedure hears BN_CLICKED.
void clickButton(Window* w) {
  Window* dialog = w->parent;
  // The focus moves first, so an edit that is being left reports EN_KILLFOCUS before the procedure
  // hears of the click.
  if (dialog && (w->style & WS_TABSTOP || isPushButton(w) || isCheckBox(w)))
    setFocusTo(dialog, w);
  if (!liveWindows().count(w))
    return;
  uint32_t t = buttonType(w);
  // Automatic boxes change state before the notification, so the handler reads the new state. A
  // plain BS_CHECKBOX is left as it is: its dialog procedure has to change it.
  if (t == BS_AUTOCHECKBOX)
    w->check = w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  else if (t == BS_AUTO3STATE)
    w->check = (w->check + 1) % 3;
  notify(w, BN_CLICKED);
}

std::string describe(const Window* w) {
  return "control " + std::to_string(w->id) + " (" + w->className +
         (w->text.empty() ? "" : " \"" + w->text + "\"") + ")";
}

// Copies everything, so the agent can keep the result without holding on to live windows. It also
// means the copy goes out of date with the next action, and info() must be called again.
ControlInfo snapshot(const Window* w, const Window* dialog) {
  ControlInfo c;
  c.window = handleOf(const_cast<Window*>(w));
  c.id = w->id;
  c.className = w->className;
  c.text = w->text;
  c.style = w->style;
  c.exStyle = w->exStyle;
  c.enabled = w->enabled;
  c.visible = w->visible;
  c.focused = dialog->focus == w;
  c.checkState = w->check;
  c.textLimit = w->kind == Kind::Edit ? w->limit : 0;
  c.items = w->items;
  c.selection = w->selection;
  c.tabStops = w->tabStops;
  c.x = w->x;
  c.y = w->y;
  c.cx = w->cx;
  c.cy = w->cy;
  return c;
}

// The agent's view of one dialog. Each action first checks through usable that a person could do
// it, then runs the same functions the messages use, so the dialog procedure hears what a real
// user would cause.
class Session : public DialogSession {
 public:
  explicit Session(Window* dialog) : dialog_(dialog) {}

  DialogInfo info() const override {
    DialogInfo d;
    d.window = handleOf(dialog_);
    d.module = dialog_->module;
    d.templateName = dialog_->templateName;
    d.caption = dialog_->text;
    d.fontName = dialog_->fontName;
    d.fontSize = dialog_->fontSize;
    d.style = dialog_->style;
    d.x = dialog_->x;
    d.y = dialog_->y;
    d.cx = dialog_->cx;
    d.cy = dialog_->cy;
    d.owner = dialog_->owner;
    for (auto& c : dialog_->children)
      d.controls.push_back(snapshot(c.get(), dialog_));
    return d;
  }
  bool ended() const override { return dialog_->ended; }
  INT_PTR result() const override { return dialog_->result; }

  ActionResult focus(int id) override {
    Window* w = nullptr;
    if (auto r = usable(id, w); !r)
      return r;
    setFocusTo(dialog_, w);
    return {};
  }

  ActionResult type(int id, const std::string& text) override {
    Window* w = nullptr;
    if (auto r = usable(id, w); !r)
      return r;
    if (w->kind != Kind::Edit)
      return ActionResult::failure("cannot type into " + describe(w) + ": not an edit box");
    if (w->style & ES_READONLY)
      return ActionResult::failure("cannot type into " + describe(w) + ": read-only");
    setFocusTo(dialog_, w);
    // Moving the focus has called the dialog procedure, which may have ended the dialog.
    if (!alive(w))
      return ActionResult::failure("the dialog ended before typing");
    // Typing nothing empties the edit, with one EN_CHANGE, and sends none if it was empty already.
    if (text.empty()) {
      if (!w->text.empty())
        setEditText(w, "");
      return {};
    }
    // The first character replaces the selected text, each next one is appended.
    std::string typed;
    size_t refused = 0;
    for (char ch : text) {
      if (!alive(w))
        return ActionResult::failure("the dialog ended while typing");
      // Characters beyond the limit are dropped and the action still succeeds: "abcdef" with a
      // limit of 4 leaves "abcd" after four EN_CHANGE notifications.
      if (static_cast<int>(typed.size()) >= w->limit) {
        ++refused;
        continue;
      }
      typed += ch;
      setEditText(w, typed);
    }
    (void)refused;  // the edit beeps and drops them, as on Windows
    return {};
  }

  ActionResult click(int id) override {
    Window* w = nullptr;
    if (auto r = usable(id, w); !r)
      return r;
    if (w->kind != Kind::Button || buttonType(w) == BS_GROUPBOX)
      return ActionResult::failure("cannot click " + describe(w) + ": not a button");
    clickButton(w);
    return {};
  }

  ActionResult setChecked(int id, bool checked) override {
    Window* w = nullptr;
    if (auto r = usable(id, w); !r)
      return r;
    if (!isCheckBox(w))
      return ActionResult::failure("cannot check " + describe(w) + ": not a check box");
    // Only BST_CHECKED counts as checked, so a box in the indeterminate state already satisfies a
    // request for unchecked and is not clicked.
    if ((w->check == BST_CHECKED) == checked)
      return {};
    clickButton(w);
    // One click is all that is tried. The state can stay wrong when the procedure of a plain check
    // box does not set it, or when a three-state box goes from indeterminate to unchecked although
    // checked was wanted.
    if (alive(w) && (w->check == BST_CHECKED) != checked && !dialog_->ended)
      return ActionResult::failure(describe(w) + " did not change its state when clicked");
    return {};
  }

  ActionResult select(int id, int index) override { return pick(id, index, false); }
  ActionResult doubleClick(int id, int index) override { return pick(id, index, true); }

  ActionResult close() override {
    if (dialog_->ended)
      return ActionResult::failure("the dialog has already ended");
    // The procedure may refuse to end, so success here means only that the close was delivered;
    // ended() tells the outcome.
    dialogMessage(dialog_, WM_CLOSE, 0, 0);
    return {};
  }

 private:
  bool alive(Window* w) const { return !dialog_->ended && liveWindows().count(w); }

  // Checks are made in a fixed order, and out is set only on success, so callers must return the
  // failure before touching it.
  ActionResult usable(int id, Window*& out) {
    if (dialog_->ended)
      return ActionResult::failure("the dialog has already ended");
    Window* w = child(dialog_, id);
    if (!w)
      return ActionResult::failure("the dialog has no control " + std::to_string(id));
    if (!w->visible)
      return ActionResult::failure(describe(w) + " is hidden");
    if (!w->enabled)
      return ActionResult::failure(describe(w) + " is disabled");
    out = w;
    return {};
  }

  ActionResult pick(int id, int index, bool twice) {
    Window* w = nullptr;
    if (auto r = usable(id, w); !r)
      return r;
    if (w->kind != Kind::ListBox)
      return ActionResult::failure("cannot select in " + describe(w) + ": not a list box");
    if (index < 0 || index >= static_cast<int>(w->items.size()))
      return ActionResult::failure(describe(w) + " has no item " + std::to_string(index));
    setFocusTo(dialog_, w);
    if (!alive(w))
      return {};
    w->selection = index;
    if (w->style & LBS_NOTIFY) {
      // Sent even if the item was already selected. A double click sends this first and LBN_DBLCLK
      // after it, unless the first handler has ended the dialog.
      notify(w, LBN_SELCHANGE);
      if (twice && alive(w))
        notify(w, LBN_DBLCLK);
    }
    return {};
  }

  Window* dialog_;
};

// Only takes the windows out of liveWindows, controls first. The memory belongs to the unique_ptr
// objects and is released by them later.
void destroy(Window* w) {
  for (auto& c : w->children)
    destroy(c.get());
  liveWindows().erase(w);
}

std::string templateLabel(const WinapiDialogResource& t) {
  return t.name ? std::string(t.name) : "#" + std::to_string(t.id);
}

}  // namespace

void recordProblem(const std::string& problem) {
  problems.push_back(problem);
}
std::vector<std::string> agentProblems() {
  return problems;
}
void clearAgentProblems() {
  problems.clear();
}

void setHostWindow(HWND window) {
  chosenHost = window;
}
HWND hostWindow() {
  // A window chosen with setHostWindow wins; setting null brings back the built-in host.
  return chosenHost ? chosenHost : handleOf(hostWindowObject());
}

HWND activeWindow() {
  return activeDialogs.empty() ? hostWindow() : handleOf(activeDialogs.back());
}

bool ControlInfo::isEdit() const {
  return equalsIgnoreCase(className.c_str(), "EDIT");
}
bool ControlInfo::isListBox() const {
  return equalsIgnoreCase(className.c_str(), "LISTBOX");
}
bool ControlInfo::isPushButton() const {
  uint32_t t = style & BS_TYPEMASK;
  return equalsIgnoreCase(className.c_str(), "BUTTON") &&
         (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON);
}
bool ControlInfo::isCheckBox() const {
  uint32_t t = style & BS_TYPEMASK;
  return equalsIgnoreCase(className.c_str(), "BUTTON") &&
         (t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE);
}

// The pointer leads into this DialogInfo's own list, so it must not outlive that object. Calling
// this on the temporary returned by info() leaves it dangling once the statement is over.
const ControlInfo* DialogInfo::control(int id) const {
  for (auto& c : controls) {
    if (c.id == id)
      return &c;
  }
  return nullptr;
}

}  // namespace winapi

using winapi::Window;

extern "C" {

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner,
                               DLGPROC dialogProc, LPARAM initParam) {
  const WinapiDialogResource* t = winapi::findDialogTemplate(instance, templateName);
  if (!t) {
    winapi::setLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  // Without an agent no one could ever end the dialog, so the call fails at once and does not
  // wait. Refusing a null procedure here lets the later code call proc freely.
  winapi::UserAgent* agent = winapi::installedAgent();
  if (!agent || !dialogProc) {
    // No one to show it to: the dialog cannot be created.
    winapi::setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }

  auto dialog = std::make_unique<Window>();
  Window* d = dialog.get();
  d->kind = winapi::Kind::Dialog;
  // The class name Windows itself gives to dialogs.
  d->className = "#32770";
  d->text = t->caption ? t->caption : "";
  d->style = t->style;
  d->exStyle = t->exStyle;
  d->x = t->x;
  d->y = t->y;
  d->cx = t->cx;
  d->cy = t->cy;
  d->proc = dialogProc;
  d->module = instance;
  d->owner = owner;
  d->templateName = winapi::templateLabel(*t);
  d->fontName = t->fontName ? t->fontName : "";
  d->fontSize = t->fontSize;
  // Registered before the first message, since the procedure uses the handle from WM_INITDIALOG
  // on.
  winapi::liveWindows().insert(d);
  for (uint16_t i = 0; i < t->controlCount; ++i) {
    const WinapiControlTemplate& ct = t->controls[i];
    auto c = std::make_unique<Window>();
    c->parent = d;
    c->className = ct.className ? ct.className : "";
    c->kind = winapi::kindOf(c->className);
    c->id = ct.id;
    c->style = ct.style;
    c->exStyle = ct.exStyle;
    c->text = ct.text ? ct.text : "";
    c->enabled = !(ct.style & WS_DISABLED);
    c->visible = (ct.style & WS_VISIBLE) != 0;
    c->x = ct.x;
    c->y = ct.y;
    c->cx = ct.cx;
    c->cy = ct.cy;
    winapi::liveWindows().insert(c.get());
    d->children.push_back(std::move(c));
  }

  // Pushed before WM_INITDIALOG, so GetActiveWindow and GetFocus already refer to this dialog
  // during it.
  winapi::activeDialogs.push_back(d);
  // The control that gets the focus by default: the first visible, enabled tab stop.
  Window* first = nullptr;
  for (auto& c : d->children) {
    if ((c->style & WS_TABSTOP) && c->visible && c->enabled) {
      first = c.get();
      break;
    }
  }
  // Zero means the procedure has dealt with the focus itself. It may also have called EndDialog,
  // in which case neither the focus nor the agent comes into play.
  INT_PTR defaultFocus =
      dialogProc(winapi::handleOf(d), WM_INITDIALOG,
                 reinterpret_cast<WPARAM>(first ? winapi::handleOf(first) : nullptr), initParam);
  if (defaultFocus && first && !d->ended)
    winapi::setFocusTo(d, first);

  if (!d->ended) {
    winapi::Session session(d);
    // Runs the whole conversation with the dialog. Dialogs opened by a notification come back into
    // DialogBoxParamA from within this call and are finished before it goes on.
    agent->onDialog(session);
    if (!d->ended) {
      winapi::recordProblem("the agent left dialog " + d->templateName + " (\"" + d->text +
                            "\") open; closing it");
      // The procedure gets a chance to cancel in its own way first. If it does not end the dialog,
      // it is ended with IDCANCEL, so that the caller gets an answer.
      winapi::dialogMessage(d, WM_CLOSE, 0, 0);
      if (!d->ended)
        winapi::endDialog(d, IDCANCEL);
    }
  }

  INT_PTR result = d->result;
  winapi::activeDialogs.erase(
      std::find(winapi::activeDialogs.begin(), winapi::activeDialogs.end(), d));
  winapi::destroy(d);
  return result;
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  Window* w = winapi::asWindow(dialog);
  if (!w || w->kind != winapi::Kind::Dialog)
    return FALSE;
  // Returns to the dialog procedure with all handles still valid. A second call before the dialog
  // is taken down replaces the result.
  winapi::endDialog(w, result);
  return TRUE;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
  Window* d = winapi::asWindow(dialog);
  if (!d)
    return nullptr;
  Window* c = winapi::child(d, id);
  if (!c) {
    winapi::setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return winapi::handleOf(c);
}

int WINAPI GetDlgCtrlID(HWND control) {
  Window* w = winapi::asWindow(control);
  return w && w->parent ? w->id : 0;
}

HWND WINAPI GetParent(HWND window) {
  Window* w = winapi::asWindow(window);
  if (!w)
    return nullptr;
  if (w->parent)
    return winapi::handleOf(w->parent);
  return w->kind == winapi::Kind::Dialog ? w->owner : nullptr;
}

BOOL WINAPI IsWindow(HWND window) {
  Window* w = reinterpret_cast<Window*>(window);
  // Does not go through asWindow, so asking about a dead handle leaves the last error untouched.
  return w && (winapi::liveWindows().count(w) || w == winapi::hostWindowObject()) ? TRUE : FALSE;
}

BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
  Window* w = winapi::asWindow(window);
  if (!w)
    return FALSE;
  // Sent as a message, so a dialog's procedure sees WM_SETTEXT and an edit sends EN_CHANGE.
  winapi::sendMessage(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
  return TRUE;
}

int WINAPI GetWindowTextA(HWND window, LPSTR text, int size) {
  // Emptied first, so the caller has a valid string even when the window is not found.
  if (text && size > 0)
    text[0] = '\0';
  Window* w = winapi::asWindow(window);
  if (!w)
    return 0;
  return static_cast<int>(winapi::copyText(w->text, text, size));
}

int WINAPI GetWindowTextLengthA(HWND window) {
  Window* w = winapi::asWindow(window);
  return w ? static_cast<int>(w->text.size()) : 0;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextA(c, text) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size) {
  if (text && size > 0)
    text[0] = '\0';
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(GetWindowTextA(c, text, size)) : 0;
}

BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // Long enough for either format: "-2147483648" takes 11 characters and a terminating null.
  char buf[16];
  winapi_wsprintfA(buf, isSigned ? "%d" : "%u", value);
  return SetDlgItemTextA(dialog, id, buf);
}

UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  // Cleared first so that each early return reports a failure. Since 0 is also a valid number,
  // only this flag tells the two apart.
  if (translated)
    *translated = FALSE;
  char buf[64];
  if (!GetDlgItem(dialog, id))
    return 0;
  GetDlgItemTextA(dialog, id, buf, sizeof buf);
  const char* p = buf;
  while (*p == ' ')
    ++p;
  bool negative = false;
  // The minus sign is accepted for signed reading only; for an unsigned one "-5" fails at the
  // digit test below.
  if (isSigned && *p == '-') {
    negative = true;
    ++p;
  }
  if (*p < '0' || *p > '9')
    return 0;
  uint64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + static_cast<uint64_t>(*p++ - '0');
    // Tested after each digit, so v is never above 32 bits when it is multiplied and cannot
    // overflow, however many digits follow.
    if (v > 0xFFFFFFFFull)
      return 0;
  }
  while (*p == ' ')
    ++p;
  if (*p)
    return 0;  // Windows refuses trailing text
  // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
  if (isSigned && v > (negative ? 0x80000000ull : 0x7FFFFFFFull))
    return 0;
  if (translated)
    *translated = TRUE;
  // Negated in 64 bits, where even 0x80000000 has a negative counterpart. "-5" comes back as
  // 0xFFFFFFFB, which the caller casts to int.
  return negative ? static_cast<UINT>(-static_cast<int64_t>(v)) : static_cast<UINT>(v);
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = winapi::asWindow(window);
  return w ? winapi::sendMessage(w, message, wParam, lParam) : 0;
}

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam,
                                   LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageA(c, message, wParam, lParam) : 0;
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c)
    return FALSE;
  SendMessageA(c, BM_SETCHECK, check, 0);
  // TRUE says that the control exists, not that it is a check box.
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
  Window* w = winapi::asWindow(window);
  if (!w)
    return FALSE;
  // The return value describes the state before the call: TRUE if the window was disabled.
  BOOL wasDisabled = w->enabled ? FALSE : TRUE;
  w->enabled = enable != FALSE;
  // A control that is disabled while it has the focus loses it.
  Window* dialog = winapi::dialogOf(w);
  if (!w->enabled && dialog && dialog->focus == w)
    winapi::setFocusTo(dialog, nullptr);
  return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND window) {
  Window* w = winapi::asWindow(window);
  return w && w->enabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND window) {
  Window* w = winapi::asWindow(window);
  if (!w)
    return FALSE;
  // A control counts as visible only if its dialog is visible too.
  for (Window* p = w; p; p = p->parent) {
    if (!p->visible)
      return FALSE;
  }
  return TRUE;
}

HWND WINAPI SetFocus(HWND window) {
  if (!window) {
    if (winapi::activeDialogs.empty())
      return nullptr;
    return winapi::handleOf(winapi::setFocusTo(winapi::activeDialogs.back(), nullptr));
  }
  Window* w = winapi::asWindow(window);
  if (!w)
    return nullptr;
  Window* dialog = winapi::dialogOf(w);
  if (!dialog)
    return nullptr;
  // Giving the focus to the dialog itself takes it away from its controls.
  Window* target = w->kind == winapi::Kind::Dialog ? nullptr : w;
  return winapi::handleOf(winapi::setFocusTo(dialog, target));
}

HWND WINAPI GetFocus(void) {
  if (winapi::activeDialogs.empty())
    return nullptr;
  // Only the innermost dialog is asked; a control that has the focus in an outer dialog is not
  // reported while an inner one is open.
  return winapi::handleOf(winapi::activeDialogs.back()->focus);
}

HWND WINAPI GetActiveWindow(void) {
  return winapi::activeWindow();
}

}  // extern "C"
