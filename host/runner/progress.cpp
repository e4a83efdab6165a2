/*
 * Draws a counter on one terminal line and overwrites it in place. Each update stores its count
 * before it may return early, so finish prints the latest figure even when that was not drawn.
 * Clearing also drops the shown flag, so the next update redraws at once instead of waiting; after
 * finish, updates draw nothing.
 */
#include "progress.h"

namespace xo::runner {

void ProgressLine::update(uint64_t records) {
  records_ = records;
  if (!enabled_ || finished_)
    return;
  Clock::time_point now = Clock::now();
  if (shown_ && now - last_ < std::chrono::milliseconds(200))
    return;
  last_ = now;
  shown_ = true;
  double elapsed = std::chrono::duration<double>(now - start_).count();
  // Early on the rate is left out: 40 records after 0.01 s would show as 4000 records/s.
  if (elapsed < 0.5)
    std::fprintf(out_, "\r\033[K%llu records ", static_cast<unsigned long long>(records));
  else
    std::fprintf(out_, "\r\033[K%llu records, %.0f records/s ",
                 static_cast<unsigned long long>(records), static_cast<double>(records) / elapsed);
  std::fflush(out_);
}

void ProgressLine::clear() {
  if (!enabled_ || !shown_)
    return;
  std::fprintf(out_, "\r\033[K");
  std::fflush(out_);
  shown_ = false;
}

void ProgressLine::finish(bool completed) {
  if (!enabled_ || finished_)
    return;
  finished_ = true;
  if (shown_)
    std::fprintf(out_, "\r\033[K");
  if (completed) {
    double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    std::fprintf(out_, "%llu %s in %.1f s\n", static_cast<unsigned long long>(records_),
                 records_ == 1 ? "record" : "records", elapsed);
  }
  std::fflush(out_);
}

}  // namespace xo::runner
