// The progress line of a report on a terminal: the records written so far (masters and
// details alike) and records per second on stderr, from the start of the run, redrawn at most
// five times a second; at the end the final count and time. Nothing when stderr is not a
// terminal.
#ifndef XO_HOST_RUNNER_PROGRESS_H
#define XO_HOST_RUNNER_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace xo::runner {

class ProgressLine {
 public:
  ProgressLine(std::FILE* out, bool enabled) : out_(out), enabled_(enabled) {}
  ~ProgressLine() { finish(false); }
  void update(uint64_t records);
  // Takes the line away before other output goes to the same terminal; the next update
  // draws it again.
  void clear();
  // Clears the line; after a report that ran to its end, prints the count and the time.
  void finish(bool completed);

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* out_;
  bool enabled_;
  bool shown_ = false, finished_ = false;
  uint64_t records_ = 0;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_{};
};

}  // namespace xo::runner

#endif
