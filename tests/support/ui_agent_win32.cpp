// ScriptedUser on Windows: the dialogs are real windows made from their templates, and the
// scripted person works them from a second thread, as Windows UI automation does. A watcher
// thread looks for the dialog windows of this process; for each one that appears it plays the
// scripts through messages a person's input would cause (WM_CHAR for typing, BM_CLICK,
// LB_SETCURSEL with LBN_SELCHANGE, WM_CLOSE), each sent to the dialog's own thread, which is
// inside the dialog's modal loop.
//
// Message boxes are answered where they are asked for: while a ScriptedUser is installed it is
// the person of win32_person.h, whom MessageBoxA asks (no window is shown), so caption, text
// and type are seen exactly as the program passed them, as with the stand-in.
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <cstring>
#include <set>
#include <thread>

#include "scripted_user_impl.h"
#include "win32_person.h"

namespace xo::test {
namespace {

// How long one action may take before the dialog counts as hung.
constexpr UINT SendTimeoutMs = 20000;

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Posted messages (the dialog manager posts IDCANCEL for the close box, a procedure may post
// to itself) are handled after the action that caused them. To know they have been, a marker
// is posted behind them and the dialog thread's message hook reports when it is taken out of
// the queue; only one dialog is worked at a time.
UINT syncMessage() {
  static UINT message = RegisterWindowMessageA("xo.ScriptedUser.sync");
  return message;
}
std::atomic<WPARAM> syncSeen{0};

LRESULT CALLBACK watchQueue(int code, WPARAM w, LPARAM l) {
  const MSG* m = reinterpret_cast<const MSG*>(l);
  if (code == HC_ACTION && m->message == syncMessage())
    syncSeen = m->wParam;
  return CallNextHookEx(nullptr, code, w, l);
}

// A list box does not tell its tab stops, so they are taken as they are set: a hook on the
// thread of each scripted user sees every LB_SETTABSTOPS sent to its windows.
std::mutex tabStopsLock;
std::map<HWND, std::vector<int>> tabStopsSet;

LRESULT CALLBACK watchSentMessages(int code, WPARAM w, LPARAM l) {
  const auto* m = reinterpret_cast<const CWPSTRUCT*>(l);
  if (code == HC_ACTION && m->message == WM_NCDESTROY) {
    std::lock_guard<std::mutex> guard(tabStopsLock);
    tabStopsSet.erase(m->hwnd);
  }
  if (code == HC_ACTION && m->message == LB_SETTABSTOPS &&
      (GetWindowLongA(m->hwnd, GWL_STYLE) & LBS_USETABSTOPS)) {
    std::vector<int> stops;
    const auto* given = reinterpret_cast<const INT*>(m->lParam);
    for (WPARAM i = 0; given && i < m->wParam && i < 64; ++i)
      stops.push_back(given[i]);
    std::lock_guard<std::mutex> guard(tabStopsLock);
    tabStopsSet[m->hwnd] = std::move(stops);
  }
  return CallNextHookEx(nullptr, code, w, l);
}

std::vector<int> tabStopsOf(HWND list) {
  std::lock_guard<std::mutex> guard(tabStopsLock);
  auto it = tabStopsSet.find(list);
  return it == tabStopsSet.end() ? std::vector<int>{} : it->second;
}

// ---- dialog templates ------------------------------------------------------------------

// What a template declares: its caption and, per control, the id and the rectangle in dialog
// units (a window only knows pixels).
struct TemplateItem {
  int id = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
};
struct TemplateInfo {
  std::string name;  // upper-case name or "#id"
  std::string caption;
  std::vector<TemplateItem> items;
};

class TemplateReader {
 public:
  TemplateReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  bool read(TemplateInfo& out) {
    bool extended = size() >= 4 && word(0) == 1 && word(2) == 0xFFFF;
    uint32_t style = 0;
    uint16_t count = 0;
    int16_t ignore[4];
    if (extended) {
      skip(4 + 4 + 4);  // version and signature, help id, extended style
      style = dword();
    } else {
      style = dword();
      skip(4);  // extended style
    }
    count = next16();
    for (auto& v : ignore)
      v = static_cast<int16_t>(next16());
    skipNameOrOrdinal();  // menu
    skipNameOrOrdinal();  // class
    out.caption = wideString();
    if (style & DS_SETFONT) {
      skip(2);
      if (extended)
        skip(4);
      wideString();
    }
    for (uint16_t i = 0; i < count && ok_; ++i) {
      align4();
      TemplateItem item;
      if (extended) {
        skip(4 + 4 + 4);  // help id, extended style, style
        item.x = static_cast<int16_t>(next16());
        item.y = static_cast<int16_t>(next16());
        item.cx = static_cast<int16_t>(next16());
        item.cy = static_cast<int16_t>(next16());
        item.id = static_cast<int>(dword());
      } else {
        skip(4 + 4);  // style, extended style
        item.x = static_cast<int16_t>(next16());
        item.y = static_cast<int16_t>(next16());
        item.cx = static_cast<int16_t>(next16());
        item.cy = static_cast<int16_t>(next16());
        item.id = static_cast<int16_t>(next16());
      }
      skipNameOrOrdinal();  // class
      skipNameOrOrdinal();  // text
      skip(next16());       // creation data
      out.items.push_back(item);
    }
    return ok_;
  }

 private:
  size_t size() const { return static_cast<size_t>(end_ - p_); }
  uint16_t word(size_t at) const { return static_cast<uint16_t>(p_[at] | (p_[at + 1] << 8)); }
  void skip(size_t n) {
    if (n > size()) {
      ok_ = false;
      p_ = end_;
    } else {
      p_ += n;
    }
  }
  uint16_t next16() {
    if (size() < 2) {
      ok_ = false;
      return 0;
    }
    uint16_t v = word(0);
    p_ += 2;
    return v;
  }
  uint32_t dword() {
    uint32_t low = next16();
    return low | (static_cast<uint32_t>(next16()) << 16);
  }
  std::string wideString() {
    std::string s;
    while (ok_) {
      uint16_t c = next16();
      if (c == 0)
        break;
      s.push_back(c < 256 ? static_cast<char>(c) : '?');
    }
    return s;
  }
  void skipNameOrOrdinal() {
    if (size() >= 2 && word(0) == 0xFFFF)
      skip(4);
    else
      wideString();
  }
  void align4() {
    skip((reinterpret_cast<uintptr_t>(p_) & 3) ? 4 - (reinterpret_cast<uintptr_t>(p_) & 3) : 0);
  }

  const uint8_t* p_;
  const uint8_t* end_;
  bool ok_ = true;
};

BOOL CALLBACK collectTemplate(HMODULE module, LPCSTR, LPSTR name, LONG_PTR param) {
  auto* found = reinterpret_cast<std::vector<TemplateInfo>*>(param);
  HRSRC resource = FindResourceA(module, name, reinterpret_cast<LPCSTR>(RT_DIALOG));
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data)
    return TRUE;
  TemplateInfo info;
  info.name =
      IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : upper(name);
  TemplateReader reader(static_cast<const uint8_t*>(data), SizeofResource(module, resource));
  if (reader.read(info))
    found->push_back(std::move(info));
  return TRUE;
}

// The templates of every module of the process: the module a dialog was made from first.
std::vector<TemplateInfo> templatesOf(HMODULE first) {
  std::vector<TemplateInfo> found;
  std::vector<HMODULE> modules{first};
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    MODULEENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry))
      if (entry.hModule != first)
        modules.push_back(entry.hModule);
    CloseHandle(snapshot);
  }
  for (HMODULE m : modules) {
    if (m)
      EnumResourceNamesA(m, reinterpret_cast<LPCSTR>(RT_DIALOG), collectTemplate,
                         reinterpret_cast<LONG_PTR>(&found));
  }
  return found;
}

// ---- one open dialog -------------------------------------------------------------------

std::string classOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return upper(name);
}

std::string textOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, SendTimeoutMs, &length))
    return {};
  std::string text(length + 1, '\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_NORMAL, SendTimeoutMs, &copied);
  text.resize(copied);
  return text;
}

bool isCheckBox(unsigned long style) {
  switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      return true;
    default:
      return false;
  }
}

class Win32Dialog : public DialogDriver {
 public:
  explicit Win32Dialog(HWND window) : window_(window) {
    thread_ = GetWindowThreadProcessId(window, nullptr);
    hook_ = SetWindowsHookExA(WH_GETMESSAGE, watchQueue, nullptr, thread_);
    std::string caption = textOf(window);
    auto module = reinterpret_cast<HMODULE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
    for (TemplateInfo& t : templatesOf(module)) {
      if (t.caption == caption) {
        template_ = std::move(t);
        break;
      }
    }
  }

  ~Win32Dialog() override {
    if (hook_)
      UnhookWindowsHookEx(hook_);
  }
  Win32Dialog(const Win32Dialog&) = delete;
  Win32Dialog& operator=(const Win32Dialog&) = delete;

  DialogState state() override {
    DialogState s;
    s.caption = textOf(window_);
    s.templateName = template_.name;
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    HWND focus = GetGUIThreadInfo(thread_, &gui) ? gui.hwndFocus : nullptr;
    for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      ControlState c;
      c.id = GetDlgCtrlID(child);
      c.className = classOf(child);
      c.text = textOf(child);
      c.style = static_cast<unsigned long>(GetWindowLongA(child, GWL_STYLE));
      c.enabled = IsWindowEnabled(child) != FALSE;
      c.visible = (c.style & WS_VISIBLE) != 0;
      c.focused = child == focus;
      if (c.className == "BUTTON" && isCheckBox(c.style))
        c.checked = send(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
      if (c.className == "LISTBOX") {
        LRESULT count = send(child, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
          LRESULT length = send(child, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
          std::string item(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
          LRESULT got = send(child, LB_GETTEXT, static_cast<WPARAM>(i),
                             reinterpret_cast<LPARAM>(item.data()));
          item.resize(got > 0 ? static_cast<size_t>(got) : 0);
          c.items.push_back(item);
        }
        LRESULT selected = send(child, LB_GETCURSEL, 0, 0);
        c.selection = selected == LB_ERR ? -1 : static_cast<int>(selected);
        c.tabStops = tabStopsOf(child);
      }
      for (const TemplateItem& item : template_.items) {
        if (item.id == c.id) {
          c.x = item.x;
          c.y = item.y;
          c.cx = item.cx;
          c.cy = item.cy;
          break;
        }
      }
      s.controls.push_back(std::move(c));
    }
    return s;
  }

  // EndDialog hides the window at once and destroys it when the modal loop has returned.
  bool ended() override { return !IsWindow(window_) || !IsWindowVisible(window_); }

  std::string perform(const Step& step) override {
    if (ended())
      return "the dialog has ended";
    std::string refused = act(step);
    settle();
    if (hung_)
      return "the dialog did not answer";
    return refused;
  }

  void dismiss() override {
    if (ended())
      return;
    send(window_, WM_CLOSE, 0, 0);
    settle();
  }

 private:
  std::string act(const Step& step) {
    if (step.kind == Step::Kind::Close) {
      send(window_, WM_CLOSE, 0, 0);
      return "";
    }
    HWND control = GetDlgItem(window_, step.id);
    if (!control)
      return "no control " + std::to_string(step.id);
    if (!IsWindowVisible(control))
      return "control " + std::to_string(step.id) + " is hidden";
    if (!IsWindowEnabled(control))
      return "control " + std::to_string(step.id) + " is disabled";
    std::string kind = classOf(control);
    auto style = static_cast<unsigned long>(GetWindowLongA(control, GWL_STYLE));
    std::string refused;
    switch (step.kind) {
      case Step::Kind::Focus:
        focus(control);
        break;
      case Step::Kind::Type:
        refused = kind == "EDIT" ? type(control, step.text)
                                 : "control " + std::to_string(step.id) + " is no edit";
        break;
      case Step::Kind::Click:
        if (kind != "BUTTON")
          return "control " + std::to_string(step.id) + " is no button";
        send(control, BM_CLICK, 0, 0);
        break;
      case Step::Kind::SetChecked:
        if (kind != "BUTTON" || !isCheckBox(style))
          return "control " + std::to_string(step.id) + " is no check box";
        if ((send(control, BM_GETCHECK, 0, 0) == BST_CHECKED) != step.flag)
          send(control, BM_CLICK, 0, 0);
        break;
      case Step::Kind::Select:
      case Step::Kind::DoubleClick:
        refused = kind == "LISTBOX" ? select(control, step, style)
                                    : "control " + std::to_string(step.id) + " is no list box";
        break;
      default:
        break;
    }
    return refused;
  }

  // Waits until what the action posted has been handled, or the dialog has ended.
  void settle() {
    if (!hook_ || hung_)
      return;
    static WPARAM counter = 0;
    WPARAM mine = ++counter;
    if (!PostMessageA(window_, syncMessage(), mine, 0))
      return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SendTimeoutMs);
    while (syncSeen.load() != mine && !ended()) {
      if (std::chrono::steady_clock::now() > deadline) {
        hung_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  LRESULT send(HWND to, UINT message, WPARAM w, LPARAM l) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(to, message, w, l, SMTO_NORMAL, SendTimeoutMs, &result)) {
      if (GetLastError() == ERROR_TIMEOUT)
        hung_ = true;
      return 0;
    }
    return static_cast<LRESULT>(result);
  }

  // The dialog manager moves the focus in the dialog's own thread.
  void focus(HWND control) {
    send(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  }

  // A person's typing: the focus, the whole text selected, then one character after the
  // other (the edit refuses what is past its limit, and tells of each change).
  std::string type(HWND edit, const std::string& text) {
    focus(edit);
    send(edit, EM_SETSEL, 0, -1);
    if (text.empty()) {
      send(edit, WM_CHAR, VK_BACK, 1);
      return "";
    }
    for (char c : text)
      send(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
    return "";
  }

  std::string select(HWND list, const Step& step, unsigned long style) {
    LRESULT count = send(list, LB_GETCOUNT, 0, 0);
    if (step.index < 0 || step.index >= count)
      return "list box " + std::to_string(step.id) + " has no item " + std::to_string(step.index);
    focus(list);
    send(list, LB_SETCURSEL, static_cast<WPARAM>(step.index), 0);
    if (style & LBS_NOTIFY) {
      send(window_, WM_COMMAND, MAKEWPARAM(step.id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
      if (step.kind == Step::Kind::DoubleClick)
        send(window_, WM_COMMAND, MAKEWPARAM(step.id, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
    }
    return "";
  }

  HWND window_;
  HHOOK hook_ = nullptr;
  DWORD thread_ = 0;
  TemplateInfo template_;
  bool hung_ = false;
};

// ---- the platform ----------------------------------------------------------------------

// One scripted user's share: the problems the platform noticed for it.
class Win32Platform {
 public:
  explicit Win32Platform(ScriptedUser::Impl& user) : user(user) {}

  void problem(std::string what) {
    std::lock_guard<std::mutex> guard(problemsLock_);
    problems_.push_back(std::move(what));
  }

  std::vector<std::string> takeProblems() {
    std::lock_guard<std::mutex> guard(problemsLock_);
    std::vector<std::string> out;
    out.swap(problems_);
    return out;
  }

  ScriptedUser::Impl& user;

 private:
  std::mutex problemsLock_;
  std::vector<std::string> problems_;
};

// What the process has once, whatever the number of scripted users: the watcher thread and
// the person who answers message boxes. Users nest as with the stand-in: the newest is in charge
// until it leaves, then the one before it again.
class Agent : public win32::Person {
 public:
  static Agent& instance() {
    static Agent agent;
    return agent;
  }

  void enter(Win32Platform* user) {
    std::lock_guard<std::mutex> guard(lock_);
    users_.push_back(user);
    DWORD thread = GetCurrentThreadId();
    if (!sentHooks_.count(thread))
      sentHooks_[thread] = SetWindowsHookExA(WH_CALLWNDPROC, watchSentMessages, nullptr, thread);
    if (users_.size() == 1) {
      win32::setPerson(this);
      stopping_ = false;
      watcher_ = std::thread([this] { watch(); });
    }
  }

  void leave(Win32Platform* user) {
    std::thread finished;
    {
      std::unique_lock<std::mutex> guard(lock_);
      // A dialog being worked for this user is played to its end first.
      idle_.wait(guard, [&] { return working_ != user; });
      users_.erase(std::remove(users_.begin(), users_.end(), user), users_.end());
      if (!users_.empty())
        return;
      stopping_ = true;
      finished.swap(watcher_);
    }
    if (finished.joinable())
      finished.join();
    std::lock_guard<std::mutex> guard(lock_);
    if (!users_.empty())
      return;
    win32::setPerson(nullptr);
    for (auto& [thread, hook] : sentHooks_)
      if (hook)
        UnhookWindowsHookEx(hook);
    sentHooks_.clear();
    std::lock_guard<std::mutex> stops(tabStopsLock);
    tabStopsSet.clear();
  }

 private:
  Win32Platform* inCharge() {
    std::lock_guard<std::mutex> guard(lock_);
    return users_.empty() ? nullptr : users_.back();
  }

  static BOOL CALLBACK collectDialog(HWND window, LPARAM param) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == GetCurrentProcessId() && IsWindowVisible(window) && classOf(window) == "#32770")
      reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
  }

  void watch() {
    std::set<HWND> handled;
    while (!stopping_) {
      std::vector<HWND> open;
      EnumWindows(collectDialog, reinterpret_cast<LPARAM>(&open));
      for (auto it = handled.begin(); it != handled.end();)
        it = IsWindow(*it) && IsWindowVisible(*it) ? std::next(it) : handled.erase(it);
      for (HWND window : open) {
        if (stopping_ || handled.count(window))
          continue;
        Win32Platform* user = nullptr;
        {
          std::lock_guard<std::mutex> guard(lock_);
          if (users_.empty())
            break;
          user = working_ = users_.back();
        }
        handled.insert(window);
        {
          Win32Dialog dialog(window);
          user->user.runDialog(dialog);
          if (!dialog.ended()) {
            // A procedure that ignores the close box: ended as the stand-in ends it.
            user->problem("dialog \"" + textOf(window) + "\" stayed open; ended it with IDCANCEL");
            EndDialog(window, IDCANCEL);
          }
        }
        {
          std::lock_guard<std::mutex> guard(lock_);
          working_ = nullptr;
        }
        idle_.notify_all();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  int messageBox(HWND, const char* text, const char* caption, UINT type) override {
    int fallback = win32::defaultButton(type);
    Win32Platform* user = inCharge();
    if (!user)
      return fallback;
    std::string shownCaption = caption ? caption : "Error";
    int answer = user->user.answerBox(shownCaption, text ? text : "", type, fallback);
    if (!win32::hasButton(type, answer)) {
      user->problem("message box \"" + shownCaption + "\" has no button " + std::to_string(answer) +
                    "; answered with its default");
      answer = fallback;
    }
    return answer;
  }

  std::mutex lock_;
  std::condition_variable idle_;
  std::vector<Win32Platform*> users_;
  std::map<DWORD, HHOOK> sentHooks_;  // per thread of a scripted user
  Win32Platform* working_ = nullptr;
  std::thread watcher_;
  std::atomic<bool> stopping_{false};
};

}  // namespace

void ScriptedUser::Impl::install() {
  auto* p = new Win32Platform(*this);
  platform = p;
  Agent::instance().enter(p);
}

void ScriptedUser::Impl::uninstall() {
  auto* p = static_cast<Win32Platform*>(platform);
  Agent::instance().leave(p);
  delete p;
  platform = nullptr;
}

void ScriptedUser::Impl::collectPlatformProblems() {
  if (auto* p = static_cast<Win32Platform*>(platform)) {
    for (auto& problem : p->takeProblems())
      failures.push_back("win32: " + problem);
  }
}

}  // namespace xo::test
