// The progress line of a long report on a terminal: records and records per second on stderr,
// shown once a report has run for more than a second, and cleared at the end.
#ifndef XO_HOST_RUNNER_PROGRESS_H
#define XO_HOST_RUNNER_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace xo::runner {

class ProgressLine {
 public:
  ProgressLine(std::FILE* out, bool enabled) : out_(out), enabled_(enabled) {}
  ~ProgressLine() { finish(); }
  void update(uint64_t records);
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* out_;
  bool enabled_;
  bool shown_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_{};
};

}  // namespace xo::runner

#endif
