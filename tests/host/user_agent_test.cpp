// The runner's user agents on a dialog that behaves like the driver's: the answers agent fills
// the logon and parameter dialogs and answers the warnings; the terminal agent shows the logon
// dialog as a text form on a pseudo-terminal, with the password masked.
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "test_env.h"
#include "user_agent.h"

namespace xo::runner {
namespace {

using winapi::ActionResult;
using winapi::ControlInfo;
using winapi::DialogInfo;

// Visibility and enabled state keep ControlInfo's defaults; logonDialog() switches them off for
// the one box that needs it.
ControlInfo control(int id, const char* cls, std::string text, int16_t x, int16_t y,
                    uint32_t style = 0) {
  ControlInfo c;
  c.id = id;
  c.className = cls;
  c.text = std::move(text);
  c.x = x;
  c.y = y;
  c.style = style;
  return c;
}

// A dialog with the driver's controls. OK ends it with 1 unless `refuseOk`; Update moves the
// edit box's text into the selected line, as the parameter dialog does.
class FakeDialog : public winapi::DialogSession {
 public:
  explicit FakeDialog(DialogInfo info) : info_(std::move(info)) {}
  DialogInfo info() const override { return info_; }
  bool ended() const override { return ended_; }
  INT_PTR result() const override { return result_; }
  ActionResult focus(int) override { return {}; }
  // Fails for a missing, non-edit, disabled or hidden control and leaves the text alone, so an
  // agent that picks the hidden box 3103 gets an error instead of a silent change.
  ActionResult type(int id, const std::string& text) override {
    ControlInfo* c = find(id);
    if (c == nullptr || !c->isEdit() || !c->enabled || !c->visible)
      return ActionResult::failure("no edit");
    c->text = text;
    return {};
  }
  ActionResult click(int id) override {
    if (ended_)
      return ActionResult::failure("ended");
    clicks.push_back(id);
    // A refused OK leaves the dialog open and runs the callback inside click(), so the agent's
    // onMessageBox() is entered while its onDialog() is still waiting for the click to return, as
    // with a nested modal box.
    if (id == IDOK && refuseOk) {
      if (onRefusedOk)
        onRefusedOk();
    } else if (id == IDOK)
      end(1);
    else if (id == IDCANCEL)
      end(0);
    else if (id == dialog_ids::ParamUpdate) {
      ControlInfo* list = find(dialog_ids::ParamList);
      // A line must be selected first: a selection of -1 would become a huge index and at() would
      // throw.
      auto& item = list->items.at(static_cast<size_t>(list->selection));
      // Keeps the name up to and including the tab and replaces the rest: "DEPT_NO\t0.0" has its
      // tab at 7, so the first 8 characters stay, and "30" in the edit box gives "DEPT_NO\t30".
      item = item.substr(0, item.find('\t') + 1) + find(dialog_ids::ParamEdit)->text;
    }
    return {};
  }
  ActionResult setChecked(int id, bool checked) override {
    find(id)->checkState = checked ? BST_CHECKED : BST_UNCHECKED;
    return {};
  }
  ActionResult select(int id, int index) override {
    // Only the index is stored. The selected line's value is not copied into the edit box, so the
    // text there is whatever was typed last.
    find(id)->selection = index;
    return {};
  }
  ActionResult doubleClick(int id, int index) override { return select(id, index); }
  ActionResult close() override {
    end(0);
    return {};
  }

  // The id must belong to a control of the dialog. Controls stay readable after the dialog has
  // ended, which lets the tests inspect what was typed.
  const ControlInfo& at(int id) { return *find(id); }
  std::vector<int> clicks;
  bool refuseOk = false;
  std::function<void()> onRefusedOk;  // the driver's message box about the parameter

 private:
  // Returns the first match, so of the labels that share id -1 only the first can be reached this
  // way.
  ControlInfo* find(int id) {
    for (auto& c : info_.controls)
      if (c.id == id)
        return &c;
    return nullptr;
  }
  void end(INT_PTR r) {
    ended_ = true;
    result_ = r;
  }
  DialogInfo info_;
  bool ended_ = false;
  // Starts at the same value that Cancel gives, so ended() is what tells a cancelled dialog from
  // one still open.
  INT_PTR result_ = 0;
};

// The labels carry id -1 and follow all the boxes, so only place and order tie a label to its box:
// "&User ID:" at y 10 stands left of box 3105 at y 8. The terminal test expects its prompts to
// carry these label texts.
DialogInfo logonDialog() {
  DialogInfo d;
  d.templateName = "SQL_SERVER_DLG";
  d.caption = "Oracle SQL";
  d.controls = {
      control(3105, "EDIT", "SCOTT", 53, 8),      control(3100, "EDIT", "", 53, 28, ES_PASSWORD),
      control(3101, "EDIT", "DEMO", 53, 48),      control(1, "BUTTON", "OK", 149, 8),
      control(2, "BUTTON", "Cancel", 149, 27),    control(3103, "EDIT", "", 221, 25),
      control(-1, "STATIC", "&User ID:", 13, 10), control(-1, "STATIC", "&Password:", 13, 30),
      control(-1, "STATIC", "&Server:", 13, 50)};
  // Index 5 is box 3103, counted from zero in the list above; inserting a control before it means
  // changing this index too.
  d.controls[5].visible = false;
  d.controls[5].enabled = false;
  return d;
}

DialogInfo parameterDialog() {
  DialogInfo d;
  d.templateName = "SP_INPUTS_DLG";
  d.caption = "Stored Procedure Input Parameters";
  ControlInfo list = control(4302, "LISTBOX", "", 24, 67);
  // Each line is a name, a tab and the present value. The values cover an empty one, a number and
  // a date pattern standing where a date is wanted.
  list.items = {"C\t", "DEPT_NO\t0.0", "SINCE\tyyyy-mm-dd hh:mm:ss.fff", "JOB_NAME\t"};
  d.controls = {control(1, "BUTTON", "OK", 158, 127), control(2, "BUTTON", "Cancel", 206, 127),
                control(4300, "EDIT", "", 24, 33), control(4301, "BUTTON", "&Update", 185, 32),
                list};
  return d;
}

// The path stored beside each value is what the refusal messages begin with, for example
// "parameters.SINCE" for SINCE.
Answers parameterAnswers(std::map<std::string, NaturalValue> values) {
  Answers a;
  for (auto& [name, value] : values) {
    a.parameters[name] = value;
    a.parameterPaths[name] = "parameters." + name;
  }
  return a;
}

NaturalValue text(const char* t) {
  NaturalValue v;
  v.text = t;
  return v;
}

NaturalValue whole(int64_t n) {
  NaturalValue v;
  v.kind = NaturalValue::Kind::Integer;
  v.integer = n;
  return v;
}

// Both dialogs and the error box go to the same agent, because the second outcome depends on what
// it remembers: after one refused logon it must cancel rather than send the same password again.
TEST(AnswerAgent, LogsOnOnceAndGivesUpWhenTheDialogComesBack) {
  xo::test::ScopedEnv password("XO_RUNNER_TEST_PW", "tiger");
  Answers answers;
  answers.user = "ADAMS";
  answers.passwordEnv = "XO_RUNNER_TEST_PW";
  AgentLog log;
  AnswerAgent agent(answers, log);

  FakeDialog first(logonDialog());
  agent.onDialog(first);
  EXPECT_EQ(first.at(3105).text, "ADAMS");
  EXPECT_EQ(first.at(3100).text, "tiger");
  EXPECT_EQ(first.at(3101).text, "DEMO");  // no server answer: the record's stays
  EXPECT_EQ(first.result(), 1);

  winapi::MessageBoxInfo box;
  box.caption = "Login Error";
  box.text = "ORA-01017: invalid username/password; logon denied";
  box.type = MB_OK;
  EXPECT_EQ(agent.onMessageBox(box), IDOK);
  ASSERT_EQ(log.loginErrors.size(), 1u);

  FakeDialog second(logonDialog());
  agent.onDialog(second);
  EXPECT_TRUE(second.ended());
  // 0 is the Cancel result; an agent that tried again would have clicked OK and left 1.
  EXPECT_EQ(second.result(), 0);
  EXPECT_NE(log.givenUp.find("refused"), std::string::npos);
}

TEST(AnswerAgent, WithoutThePasswordVariableCancels) {
  xo::test::ScopedEnv unset("XO_RUNNER_TEST_PW", std::nullopt);
  Answers answers;
  answers.passwordEnv = "XO_RUNNER_TEST_PW";
  AgentLog log;
  AnswerAgent agent(answers, log);
  FakeDialog dialog(logonDialog());
  agent.onDialog(dialog);
  EXPECT_EQ(dialog.result(), 0);
  // The box is still empty, so the agent gave up without typing anything in place of the password.
  EXPECT_EQ(dialog.at(3100).text, "");
  EXPECT_NE(log.givenUp.find("XO_RUNNER_TEST_PW is not set"), std::string::npos) << log.givenUp;
}

TEST(AnswerAgent, FillsParametersByName) {
  AgentLog log;
  AnswerAgent agent(
      parameterAnswers(
          {{"DEPT_NO", whole(30)}, {"SINCE", text("1981-01-01")}, {"JOB_NAME", text("CLERK")}}),
      log);
  FakeDialog dialog(parameterDialog());
  agent.onDialog(dialog);
  EXPECT_EQ(dialog.result(), 1) << log.givenUp;
  // C had no answer and keeps its empty value. The integer replaces "0.0" as plain "30", and the
  // bare date is filled out with a midnight time to match the pattern the line showed.
  EXPECT_EQ(dialog.at(4302).items,
            (std::vector<std::string>{"C\t", "DEPT_NO\t30", "SINCE\t1981-01-01 00:00:00.000",
                                      "JOB_NAME\tCLERK"}));
}

TEST(AnswerAgent, RefusesParametersThatAreWrong) {
  {
    AgentLog log;
    AnswerAgent agent(parameterAnswers({{"DEPTNO", whole(30)}}), log);
    FakeDialog dialog(parameterDialog());
    agent.onDialog(dialog);
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_NE(log.givenUp.find("parameters.DEPTNO: the procedure has no parameter DEPTNO"),
              std::string::npos)
        << log.givenUp;
    // The misspelt DEPTNO cannot satisfy this search, so the message must also name the real
    // parameter.
    EXPECT_NE(log.givenUp.find("DEPT_NO"), std::string::npos) << log.givenUp;
  }
  {
    AgentLog log;
    AnswerAgent agent(parameterAnswers({{"SINCE", text("soon")}}), log);
    FakeDialog dialog(parameterDialog());
    agent.onDialog(dialog);
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_NE(log.givenUp.find("parameters.SINCE: expects a date"), std::string::npos)
        << log.givenUp;
  }
  {
    // The driver refuses OK for a parameter without a value and says which.
    AgentLog log;
    AnswerAgent agent(parameterAnswers({}), log);
    FakeDialog dialog(parameterDialog());
    dialog.refuseOk = true;
    winapi::MessageBoxInfo box;
    box.caption = "Quillon Reports";
    // The number counts from one and includes C, so 4 is the list's last line, JOB_NAME, the name
    // the agent has to report.
    box.text = "Parameter Number 4 is invalid.";
    box.type = MB_OK | MB_ICONEXCLAMATION;
    box.owner = reinterpret_cast<HWND>(1);
    // Runs while onDialog() is inside its click on OK. The box is answered, but refuseOk stays
    // set, so OK can never end this dialog and the agent has to cancel it.
    dialog.onRefusedOk = [&] { EXPECT_EQ(agent.onMessageBox(box), IDOK); };
    agent.onDialog(dialog);
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_NE(log.givenUp.find("JOB_NAME"), std::string::npos) << log.givenUp;
  }
}

// Caption and text are the same in every case, so the buttons alone decide which answer applies:
// Yes/No follows the row count setting, Yes/No/Cancel the table count setting. An unset answer
// means proceed; false gives No in the first kind and Cancel in the second.
TEST(AnswerAgent, AnswersTheWarnings) {
  struct Case {
    std::optional<bool> rows, tables;
    UINT type;
    int expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, MB_YESNO | MB_ICONQUESTION, IDYES},
      {false, std::nullopt, MB_YESNO | MB_ICONQUESTION, IDNO},
      {std::nullopt, std::nullopt, MB_YESNOCANCEL | MB_ICONQUESTION, IDYES},
      {std::nullopt, false, MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL},
  };
  for (const Case& c : cases) {
    Answers answers;
    answers.proceedRowCount = c.rows;
    answers.proceedTableCount = c.tables;
    AgentLog log;
    AnswerAgent agent(answers, log);
    winapi::MessageBoxInfo box;
    box.caption = "Estimating Results from Server";
    box.text = "Warning: 120 records will be returned.\nProceed?";
    box.type = c.type;
    // Not a real window, just a non-null owner; the login error box in the first test leaves its
    // owner unset.
    box.owner = reinterpret_cast<HWND>(1);
    EXPECT_EQ(agent.onMessageBox(box), c.expected);
    EXPECT_EQ(log.messages.size(), 1u);
  }
}

// Plays the person at the other end of a pseudo-terminal: answers each prompt as it appears.
class TerminalPerson {
 public:
  TerminalPerson(int master, std::vector<std::pair<std::string, std::string>> script)
      : master_(master), script_(std::move(script)), thread_([this] { run(); }) {}
  // The thread notices the flag within one select() timeout, about 20 ms. It must be joined before
  // the members it uses go away and before the test closes the master end.
  ~TerminalPerson() {
    stop_ = true;
    thread_.join();
  }
  std::string screen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return screen_;
  }

 private:
  void run() {
    // `next` is the prompt awaited, `seen` the screen position just after the last one matched, so
    // text already answered cannot match again.
    size_t next = 0, seen = 0;
    while (!stop_) {
      char buffer[256];
      fd_set set;
      FD_ZERO(&set);
      FD_SET(master_, &set);
      // The short wait lets the loop look at stop_ even when nothing arrives. The set and the
      // timeout are rebuilt each round because select() may change both.
      timeval wait{0, 20000};
      if (select(master_ + 1, &set, nullptr, nullptr, &wait) <= 0)
        continue;
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0)
        continue;
      std::lock_guard<std::mutex> lock(mutex_);
      screen_.append(buffer, static_cast<size_t>(n));
      // Searching the whole collected screen finds a prompt split over two reads, and the loop
      // answers several that came in one read. The script is strictly ordered: a prompt that never
      // appears holds back all later replies.
      while (next < script_.size()) {
        size_t at = screen_.find(script_[next].first, seen);
        if (at == std::string::npos)
          break;
        seen = at + script_[next].first.size();
        std::string reply = script_[next].second + "\n";
        (void)!::write(master_, reply.data(), reply.size());
        ++next;
      }
    }
  }
  int master_;
  std::vector<std::pair<std::string, std::string>> script_;
  std::mutex mutex_;
  std::string screen_;
  std::atomic<bool> stop_{false};
  // Declared last so that it starts after the mutex, the screen and the flag its thread uses are
  // constructed.
  std::thread thread_;
};

TEST(TerminalAgent, LogonFormWithAMaskedPassword) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  AgentLog log;
  FakeDialog dialog(logonDialog());
  {
    // The empty replies are a bare Enter: at the server prompt that keeps DEMO, at the last one it
    // means OK. The person lives in this block so that its thread has ended before the master is
    // closed.
    TerminalPerson person(master, {{"User ID [SCOTT]: ", "ADAMS"},
                                   {"Password: ", "s3cret"},
                                   {"Server [DEMO]: ", ""},
                                   {"Enter for OK, c to cancel: ", ""}});
    TerminalAgent agent(slave, slave, log);
    agent.onDialog(dialog);
    usleep(100000);  // let the person read the last of the screen
    std::string screen = person.screen();
    EXPECT_NE(screen.find("== Oracle SQL =="), std::string::npos) << screen;
    // Six stars, one for each character of "s3cret".
    EXPECT_NE(screen.find("******"), std::string::npos) << screen;
    // The reply is written as soon as the prompt shows, and a terminal with echo on would send it
    // straight back, so echo has to be off before the prompt is printed.
    EXPECT_EQ(screen.find("s3cret"), std::string::npos) << screen;
  }
  EXPECT_EQ(dialog.at(3105).text, "ADAMS");
  EXPECT_EQ(dialog.at(3100).text, "s3cret");
  EXPECT_EQ(dialog.at(3101).text, "DEMO");
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(log.givenUp, "");
  close(slave);
  close(master);
}

TEST(TerminalAgent, CancelAndEndOfInput) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  AgentLog log;
  FakeDialog dialog(logonDialog());
  {
    TerminalPerson person(master, {{"User ID [SCOTT]: ", ""},
                                   {"Password: ", ""},
                                   {"Server [DEMO]: ", ""},
                                   {"to cancel: ", "c"}});
    TerminalAgent agent(slave, slave, log);
    agent.onDialog(dialog);
  }
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_EQ(log.givenUp, "cancelled at the terminal");
  close(slave);
  close(master);

  // Input that ends (a closed terminal) cancels instead of hanging.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // With no writer left, a read from the other end reports end of file at once.
  close(pipeFds[1]);
  int sink[2];
  // Both ends of the sink stay open until the agent is done: nobody reads its output, but writing
  // to a pipe without a reader would raise SIGPIPE and end the test program.
  ASSERT_EQ(pipe(sink), 0);
  AgentLog endLog;
  TerminalAgent agent(pipeFds[0], sink[1], endLog);
  FakeDialog ended(logonDialog());
  agent.onDialog(ended);
  EXPECT_EQ(ended.result(), 0);
  EXPECT_EQ(endLog.givenUp, "end of input");
  close(pipeFds[0]);
  close(sink[0]);
  close(sink[1]);
}

}  // namespace
}  // namespace xo::runner
