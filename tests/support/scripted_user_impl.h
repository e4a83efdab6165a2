// The platform-neutral core of ScriptedUser, and what a platform's user interface must offer it.
#pragma once

#include <deque>
#include <map>
#include <mutex>

#include "scripted_user.h"

namespace xo::test {

// One open dialog as the platform shows it.
class DialogDriver {
 public:
  virtual ~DialogDriver() = default;
  virtual DialogState state() = 0;
  virtual bool ended() = 0;
  // Performs an action step; returns "" or why it was refused.
  virtual std::string perform(const Step& step) = 0;
  // Closes a dialog the script does not cover (Cancel, as the close box).
  virtual void dismiss() = 0;
};

struct ScriptedUser::Impl {
  struct Entry {
    bool byTemplate = false;
    std::string match;
    DialogScript script;
  };

  mutable std::mutex lock;
  std::deque<Entry> scripts;
  std::map<std::string, std::vector<int>> answers;
  std::map<std::string, size_t> answersUsed;
  std::vector<DialogState> seen;
  std::vector<DialogState> snaps;
  std::vector<ShownMessageBox> boxes;
  std::vector<std::string> failures;

  // Plays the scripts for a dialog that has just appeared, until it has ended.
  void runDialog(DialogDriver& dialog);
  // The answer to a message box; `fallback` is its default button.
  int answerBox(const std::string& caption, const std::string& text, unsigned type, int fallback);

  void fail(std::string what);

  // Installed by the platform's file.
  void install();
  void uninstall();
  // Moves problems the platform itself noticed into `failures` (call with `lock` held).
  void collectPlatformProblems();
  void* platform = nullptr;
};

}  // namespace xo::test
