// ScriptedUser on the stand-in: it is installed as the user agent, and each script step is the
// matching agent action.
#include <winapi_agent.h>

#include "scripted_user_impl.h"

namespace xo::test {
namespace {

ControlState stateOf(const winapi::ControlInfo& c) {
  ControlState s;
  s.id = c.id;
  s.className = c.className;
  s.text = c.text;
  s.style = c.style;
  s.enabled = c.enabled;
  s.visible = c.visible;
  s.focused = c.focused;
  s.checked = c.checked();
  s.items = c.items;
  s.selection = c.selection;
  s.tabStops = c.tabStops;
  s.x = c.x;
  s.y = c.y;
  s.cx = c.cx;
  s.cy = c.cy;
  return s;
}

class NativeDialog : public DialogDriver {
 public:
  explicit NativeDialog(winapi::DialogSession& session) : session_(session) {}

  DialogState state() override {
    // Asked anew on each call, so every state shows the controls as they are now. The label stays
    // empty for runDialog to fill.
    winapi::DialogInfo info = session_.info();
    DialogState s;
    s.caption = info.caption;
    s.templateName = info.templateName;
    for (auto& c : info.controls)
      s.controls.push_back(stateOf(c));
    return s;
  }

  bool ended() override { return session_.ended(); }

  std::string perform(const Step& step) override {
    winapi::ActionResult r;
    switch (step.kind) {
      case Step::Kind::Type:
        r = session_.type(step.id, step.text);
        break;
      case Step::Kind::SetChecked:
        r = session_.setChecked(step.id, step.flag);
        break;
      case Step::Kind::Click:
        r = session_.click(step.id);
        break;
      case Step::Kind::Select:
        r = session_.select(step.id, step.index);
        break;
      case Step::Kind::DoubleClick:
        r = session_.doubleClick(step.id, step.index);
        break;
      case Step::Kind::Focus:
        r = session_.focus(step.id);
        break;
      case Step::Kind::Close:
        r = session_.close();
        break;
      default:
        break;
    }
    // An empty string means the action was accepted; anything else becomes a failure of the step.
    return r.ok ? std::string() : r.error;
  }

  void dismiss() override {
    if (!session_.ended())
      session_.close();
  }

 private:
  winapi::DialogSession& session_;
};

class NativeAgent : public winapi::UserAgent {
 public:
  explicit NativeAgent(ScriptedUser::Impl& user) : user_(user) {}

  void onDialog(winapi::DialogSession& session) override {
    // The driver lives only for this call, which returns once the dialog has ended or been
    // dismissed.
    NativeDialog dialog(session);
    user_.runDialog(dialog);
  }

  int onMessageBox(const winapi::MessageBoxInfo& box) override {
    // The default button is worked out here because answerBox knows nothing of the platform's
    // button types.
    return user_.answerBox(box.caption, box.text, box.type,
                           winapi::defaultMessageBoxButton(box.type));
  }

  winapi::UserAgent* previous = nullptr;

 private:
  ScriptedUser::Impl& user_;
};

}  // namespace

void ScriptedUser::Impl::install() {
  // Problems left from earlier must not count as failures of this user.
  winapi::clearAgentProblems();
  auto* agent = new NativeAgent(*this);
  // The agent replaced is remembered, so that uninstall can put it back.
  agent->previous = winapi::installAgent(agent);
  platform = agent;
}

void ScriptedUser::Impl::uninstall() {
  auto* agent = static_cast<NativeAgent*>(platform);
  winapi::installAgent(agent->previous);
  delete agent;
  platform = nullptr;
}

}  // namespace xo::test

namespace xo::test {

// Problems the stand-in saw (a dialog left open, an answer a box did not offer) are the
// script's failures too.
void ScriptedUser::Impl::collectPlatformProblems() {
  // The caller already holds the lock, so this appends directly; fail() would lock again.
  for (auto& p : winapi::agentProblems())
    failures.push_back("stand-in: " + p);
  // Without this, the next failures() or report() would add the same problems again.
  winapi::clearAgentProblems();
}

}  // namespace xo::test
