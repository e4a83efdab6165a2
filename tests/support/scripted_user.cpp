// The platform-neutral part of ScriptedUser: building scripts, matching dialogs to them,
// playing their steps through the platform's DialogDriver, and recording what was seen.
#include "scripted_user_impl.h"

#include <sstream>

namespace xo::test {
namespace {

constexpr int Ok = 1;      // IDOK
constexpr int Cancel = 2;  // IDCANCEL

std::string quoted(const std::string& s) {
  return "\"" + s + "\"";
}

// Gives {"a", "b"} for two items and {} for none.
std::string joined(const std::vector<std::string>& items) {
  std::string out = "{";
  for (size_t i = 0; i < items.size(); ++i)
    out += (i ? ", " : "") + quoted(items[i]);
  return out + "}";
}

// Checks an expectation step against the dialog's state; "" when it holds.
std::string evaluate(const Step& s, const DialogState& state) {
  // A missing control fails every expectation, even one that it is hidden or disabled.
  const ControlState* c = state.control(s.id);
  if (!c)
    return "no control " + std::to_string(s.id);
  // A failed check returns what the control really shows; the caller puts the step's own
  // description, which says what was wanted, in front of it.
  switch (s.kind) {
    case Step::Kind::ExpectText:
      return c->text == s.text ? "" : "text is " + quoted(c->text);
    case Step::Kind::ExpectEnabled:
      return c->enabled == s.flag ? "" : std::string(c->enabled ? "enabled" : "disabled");
    case Step::Kind::ExpectChecked:
      return c->checked == s.flag ? "" : std::string(c->checked ? "checked" : "not checked");
    case Step::Kind::ExpectVisible:
      return c->visible == s.flag ? "" : std::string(c->visible ? "visible" : "hidden");
    case Step::Kind::ExpectItems:
      return c->items == s.items ? "" : "items are " + joined(c->items);
    case Step::Kind::ExpectSelection:
      return c->selection == s.index ? "" : "selection is " + std::to_string(c->selection);
    default:
      return "";
  }
}

bool isExpectation(Step::Kind k) {
  // Relies on the order of the enumerators: the Expect kinds stand together at the end, from
  // ExpectText on. A new action kind must go before ExpectText, or runDialog would evaluate it
  // instead of performing it.
  return k >= Step::Kind::ExpectText;
}

}  // namespace

// The wording ends up in failure messages, between the step's number and the problem. The switch
// has a case for each kind, so a new kind needs one here too or shows as "?".
std::string describe(const Step& s) {
  std::string id = std::to_string(s.id);
  switch (s.kind) {
    case Step::Kind::Type:
      return "type " + quoted(s.text) + " into " + id;
    case Step::Kind::SetChecked:
      return std::string(s.flag ? "check " : "uncheck ") + id;
    case Step::Kind::Click:
      return "click " + id;
    case Step::Kind::Select:
      return "select item " + std::to_string(s.index) + " of " + id;
    case Step::Kind::DoubleClick:
      return "double-click item " + std::to_string(s.index) + " of " + id;
    case Step::Kind::Focus:
      return "focus " + id;
    case Step::Kind::Close:
      return "close the dialog";
    case Step::Kind::Snapshot:
      return "snapshot " + quoted(s.text);
    case Step::Kind::ExpectText:
      return "expect " + id + " to show " + quoted(s.text);
    case Step::Kind::ExpectEnabled:
      return "expect " + id + (s.flag ? " enabled" : " disabled");
    case Step::Kind::ExpectChecked:
      return "expect " + id + (s.flag ? " checked" : " not checked");
    case Step::Kind::ExpectVisible:
      return "expect " + id + (s.flag ? " visible" : " hidden");
    case Step::Kind::ExpectItems:
      return "expect " + id + " to hold " + joined(s.items);
    case Step::Kind::ExpectSelection:
      return "expect " + id + " to have item " + std::to_string(s.index) + " selected";
  }
  return "?";
}

// Like the other builders, this only appends a step and returns the script for chaining. Nothing
// is checked against a dialog until runDialog plays the steps, in the order they were added.
DialogScript& DialogScript::type(int id, std::string text) {
  Step s;
  s.kind = Step::Kind::Type;
  s.id = id;
  s.text = std::move(text);
  steps_.push_back(std::move(s));
  return *this;
}
DialogScript& DialogScript::check(int id) {
  return setChecked(id, true);
}
DialogScript& DialogScript::uncheck(int id) {
  return setChecked(id, false);
}
// The flag is the state wanted, not a click: a box already in that state is left as it is.
DialogScript& DialogScript::setChecked(int id, bool checked) {
  Step s;
  s.kind = Step::Kind::SetChecked;
  s.id = id;
  s.flag = checked;
  steps_.push_back(s);
  return *this;
}
DialogScript& DialogScript::click(int id) {
  Step s;
  s.kind = Step::Kind::Click;
  s.id = id;
  steps_.push_back(s);
  return *this;
}
DialogScript& DialogScript::ok() {
  return click(Ok);
}
DialogScript& DialogScript::cancel() {
  return click(Cancel);
}
// The index counts from 0.
DialogScript& DialogScript::select(int id, int index) {
  Step s;
  s.kind = Step::Kind::Select;
  s.id = id;
  s.index = index;
  steps_.push_back(s);
  return *this;
}
DialogScript& DialogScript::doubleClick(int id, int index) {
  Step s;
  s.kind = Step::Kind::DoubleClick;
  s.id = id;
  s.index = index;
  steps_.push_back(s);
  return *this;
}
DialogScript& DialogScript::focus(int id) {
  Step s;
  s.kind = Step::Kind::Focus;
  s.id = id;
  steps_.push_back(s);
  return *this;
}
DialogScript& DialogScript::close() {
  Step s;
  s.kind = Step::Kind::Close;
  steps_.push_back(s);
  return *this;
}
DialogScript& DialogScript::snapshot(std::string label) {
  Step s;
  s.kind = Step::Kind::Snapshot;
  // The label travels in the step's text; runDialog copies it to the recorded state.
  s.text = std::move(label);
  steps_.push_back(std::move(s));
  return *this;
}
DialogScript& DialogScript::expectText(int id, std::string text) {
  Step s;
  s.kind = Step::Kind::ExpectText;
  s.id = id;
  s.text = std::move(text);
  steps_.push_back(std::move(s));
  return *this;
}
DialogScript& DialogScript::expectEnabled(int id, bool enabled) {
  Step s;
  s.kind = Step::Kind::ExpectEnabled;
  s.id = id;
  s.flag = enabled;
  steps_.push_back(s);
  return *this;
}
DialogScript& DialogScript::expectChecked(int id, bool checked) {
  Step s;
  s.kind = Step::Kind::ExpectChecked;
  s.id = id;
  s.flag = checked;
  steps_.push_back(s);
  return *this;
}
DialogScript& DialogScript::expectVisible(int id, bool visible) {
  Step s;
  s.kind = Step::Kind::ExpectVisible;
  s.id = id;
  s.flag = visible;
  steps_.push_back(s);
  return *this;
}
DialogScript& DialogScript::expectItems(int id, std::vector<std::string> items) {
  Step s;
  s.kind = Step::Kind::ExpectItems;
  s.id = id;
  s.items = std::move(items);
  steps_.push_back(std::move(s));
  return *this;
}
DialogScript& DialogScript::expectSelection(int id, int index) {
  Step s;
  s.kind = Step::Kind::ExpectSelection;
  s.id = id;
  s.index = index;
  steps_.push_back(s);
  return *this;
}

// Gives the first control with the id, so of several sharing one only the first can be checked.
// The pointer leads into this state's own list and must not outlive it.
const ControlState* DialogState::control(int id) const {
  for (auto& c : controls) {
    if (c.id == id)
      return &c;
  }
  return nullptr;
}

// Takes the lock itself, and std::mutex is not recursive: call it only where the lock is not held.
void ScriptedUser::Impl::fail(std::string what) {
  std::lock_guard<std::mutex> guard(lock);
  failures.push_back(std::move(what));
}

void ScriptedUser::Impl::runDialog(DialogDriver& dialog) {
  // Scripts are matched against this first state throughout, so a caption that changes while the
  // dialog is open does not change which scripts fit.
  DialogState first = dialog.state();
  {
    std::lock_guard<std::mutex> guard(lock);
    seen.push_back(first);
  }
  std::string name = "dialog " + quoted(first.caption);
  bool anyScript = false;
  // Each pass either uses up one script or returns, so the loop ends even when a script has no
  // steps or leaves the dialog open.
  while (!dialog.ended()) {
    DialogScript script;
    bool found = false;
    {
      // The script is copied out and its entry erased under the lock, which is released before any
      // step is played. A step can bring up a message box, and answerBox needs the same lock while
      // that step is still being performed.
      std::lock_guard<std::mutex> guard(lock);
      // The search runs from the front, so two scripts for the same caption are used in the order
      // they were given, one per pass.
      for (auto it = scripts.begin(); it != scripts.end(); ++it) {
        const std::string& key = it->byTemplate ? first.templateName : first.caption;
        if (key == it->match) {
          script = it->script;
          scripts.erase(it);
          found = true;
          break;
        }
      }
    }
    if (!found) {
      fail(anyScript ? name + " was still open after its script; closed it"
                     : name + " appeared without a script; cancelled it");
      dialog.dismiss();
      return;
    }
    anyScript = true;
    int number = 0;
    for (const Step& step : script.steps()) {
      ++number;
      // A failure reads, for example: dialog "Login", step 2 (click 7): no control 7. Steps count
      // from 1 within each script.
      std::string where = name + ", step " + std::to_string(number) + " (" + describe(step) + "): ";
      // Reported once, and the steps after this one are dropped. A dialog that ends on the last
      // step of its script is no failure.
      if (dialog.ended()) {
        fail(where + "the dialog had already ended");
        break;
      }
      if (step.kind == Step::Kind::Snapshot) {
        // The state is read before the lock is taken, so the lock is not held while the platform
        // is asked.
        DialogState s = dialog.state();
        s.label = step.text;
        std::lock_guard<std::mutex> guard(lock);
        snaps.push_back(std::move(s));
        continue;
      }
      if (isExpectation(step.kind)) {
        // The state is read afresh for each expectation, so it shows the effect of the steps
        // before it. A failed one is recorded and the script goes on, so one run can report
        // several problems.
        std::string problem = evaluate(step, dialog.state());
        if (!problem.empty())
          fail(where + problem);
        continue;
      }
      std::string refused = dialog.perform(step);
      if (!refused.empty())
        fail(where + refused);
    }
  }
}

int ScriptedUser::Impl::answerBox(const std::string& caption, const std::string& text,
                                  unsigned type, int fallback) {
  std::lock_guard<std::mutex> guard(lock);
  int answer = fallback;
  auto it = answers.find(caption);
  if (it != answers.end() && !it->second.empty()) {
    size_t& used = answersUsed[caption];
    // With the answers 6 and 7, the first box gets index 0 (6), the second index 1 (7), and the
    // third min(2, 1) = 1, so 7 again. An empty list leaves the fallback.
    answer = it->second[std::min(used, it->second.size() - 1)];
    ++used;
  }
  // Boxes nobody scripted are recorded as well, with the default button as their answer.
  boxes.push_back({caption, text, type, answer});
  return answer;
}

ScriptedUser::ScriptedUser() : impl_(std::make_unique<Impl>()) {
  // The platform's agent keeps a reference to the Impl, which stays at one address because it
  // lives on the heap.
  impl_->install();
}
ScriptedUser::~ScriptedUser() {
  // Runs before impl_ is destroyed, so the platform lets go of the Impl while it still exists.
  impl_->uninstall();
}

DialogScript& ScriptedUser::onDialog(const std::string& caption) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->scripts.push_back({false, caption, {}});
  // The caller adds the steps through this reference after the lock is released. Pushing more
  // entries to a deque does not move this one, but runDialog copies and erases it, so the steps
  // must be complete before the dialog appears.
  return impl_->scripts.back().script;
}

// The name is compared exactly, so it must be written as the state gives it: in upper case, or as
// "#id".
DialogScript& ScriptedUser::onTemplate(const std::string& templateName) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->scripts.push_back({true, templateName, {}});
  return impl_->scripts.back().script;
}

void ScriptedUser::answerMessageBox(const std::string& caption, int answer) {
  answerMessageBox(caption, std::vector<int>{answer});
}

void ScriptedUser::answerMessageBox(const std::string& caption, std::vector<int> answers) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->answers[caption] = std::move(answers);
  // A new list replaces the old one and starts again at its first answer, however many boxes were
  // answered before.
  impl_->answersUsed[caption] = 0;
}

std::vector<DialogState> ScriptedUser::dialogsSeen() const {
  // Results are returned as copies made under the lock, since on Windows another thread may be
  // adding to them.
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->seen;
}

std::vector<std::string> ScriptedUser::captionsSeen() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  std::vector<std::string> out;
  for (auto& d : impl_->seen)
    out.push_back(d.caption);
  return out;
}

std::vector<DialogState> ScriptedUser::snapshots() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->snaps;
}

const DialogState* ScriptedUser::snapshot(const std::string& label) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  // When a label was used twice this finds the earlier snapshot; snapshots() holds both.
  for (auto& s : impl_->snaps) {
    if (s.label == label)
      return &s;
  }
  return nullptr;
}

std::vector<ShownMessageBox> ScriptedUser::messageBoxes() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->boxes;
}

std::vector<std::string> ScriptedUser::failures() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  // Adds to the failures although the method is const, as impl_ is only a pointer. The platform's
  // list is emptied on the way, so asking again does not repeat a problem.
  impl_->collectPlatformProblems();
  return impl_->failures;
}

size_t ScriptedUser::scriptsLeft() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->scripts.size();
}

bool ScriptedUser::clean() const {
  // Each call takes the lock for itself; holding it here as well would deadlock.
  return failures().empty() && scriptsLeft() == 0;
}

std::string ScriptedUser::report() const {
  std::ostringstream o;
  // Held for the whole report, so the members are read directly and not through failures() or
  // scriptsLeft(), which would lock again.
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->collectPlatformProblems();
  for (auto& f : impl_->failures)
    o << "  " << f << "\n";
  for (auto& s : impl_->scripts)
    o << "  unused script for " << (s.byTemplate ? "template " : "dialog ") << quoted(s.match)
      << "\n";
  o << "  dialogs seen:";
  for (auto& d : impl_->seen)
    o << " " << quoted(d.caption);
  o << "\n  message boxes:";
  for (auto& b : impl_->boxes)
    o << " [" << b.caption << ": " << b.text << " -> " << b.answer << "]";
  return o.str();
}

}  // namespace xo::test
