/*
 * The person in front of the driver's dialogs, for builds that are not Windows (on Windows the
 * dialogs are real windows and a real person answers them).
 *
 * AnswerAgent answers from a report definition or an answers file: the logon dialog gets the
 * user, the password (from its environment variable) and the server; the parameter prompt gets
 * the parameter values by name; the "Proceed?" warnings get the answers given (Yes when none is
 * given). It tries each dialog once: a second logon dialog after a refused attempt is
 * cancelled, so a wrong password ends the run with the server's message instead of looping.
 *
 * TerminalAgent shows each dialog as a small text form on a terminal: labels and current
 * values, edit fields (a password masked), check boxes, the parameter list; and each message
 * box as a question.
 *
 * Both keep an AgentLog: the texts of the "Login Error" boxes and why a dialog was given up,
 * which the runner reports.
 */
#ifndef XO_HOST_RUNNER_USER_AGENT_H
#define XO_HOST_RUNNER_USER_AGENT_H

#include <string>
#include <vector>

#include "report_definition.h"

namespace xo::runner {

struct AgentLog {
  std::vector<std::string> loginErrors;  // "Login Error" message texts, in order
  std::vector<std::string> messages;     // every other message box: "caption: text"
  std::string givenUp;                   // why the agent cancelled a dialog, "" if it did not
  bool givenUpByAnswers = false;         // because the answers were wrong: a definition error
};

// Control ids of the driver's dialogs.
namespace dialog_ids {
constexpr int LogonUser = 3105, LogonPassword = 3100, LogonServer = 3101, LogonDatabase = 3103;
constexpr int ParamEdit = 4300, ParamUpdate = 4301, ParamList = 4302;
}  // namespace dialog_ids

}  // namespace xo::runner

#ifndef _WIN32
#include <winapi_agent.h>

namespace xo::runner {

class AnswerAgent : public winapi::UserAgent {
 public:
  AnswerAgent(Answers answers, AgentLog& log) : answers_(std::move(answers)), log_(log) {}
  void onDialog(winapi::DialogSession& dialog) override;
  int onMessageBox(const winapi::MessageBoxInfo& box) override;

 private:
  void logon(winapi::DialogSession& dialog);
  void parameters(winapi::DialogSession& dialog);
  void giveUp(winapi::DialogSession& dialog, const std::string& why, bool byAnswers = false);
  Answers answers_;
  AgentLog& log_;
  int logonDialogs_ = 0;
  int parameterDialogs_ = 0;
  int invalidParameter_ = 0;
};

// Reads answers from `inFd` and writes the forms to `outFd` (both the terminal). Passwords are
// read with echo off and shown as '*'.
class TerminalAgent : public winapi::UserAgent {
 public:
  TerminalAgent(int inFd, int outFd, AgentLog& log) : in_(inFd), out_(outFd), log_(log) {}
  void onDialog(winapi::DialogSession& dialog) override;
  int onMessageBox(const winapi::MessageBoxInfo& box) override;

 private:
  bool readLine(const std::string& prompt, std::string& line, bool masked);
  void write(const std::string& text);
  std::string ask(const std::string& prompt, bool masked = false);
  void parameterForm(winapi::DialogSession& dialog);
  void genericForm(winapi::DialogSession& dialog);
  int in_;
  int out_;
  AgentLog& log_;
};

}  // namespace xo::runner
#endif

#endif
