#include "progress.h"

namespace xo::runner {

void ProgressLine::update(uint64_t records) {
  if (!enabled_)
    return;
  Clock::time_point now = Clock::now();
  double elapsed = std::chrono::duration<double>(now - start_).count();
  if (elapsed < 1.0 || (shown_ && now - last_ < std::chrono::milliseconds(200)))
    return;
  last_ = now;
  shown_ = true;
  std::fprintf(out_, "\r%llu records, %.0f records/s ", static_cast<unsigned long long>(records),
               static_cast<double>(records) / elapsed);
  std::fflush(out_);
}

void ProgressLine::finish() {
  if (shown_) {
    std::fprintf(out_, "\r\033[K");
    std::fflush(out_);
    shown_ = false;
  }
}

}  // namespace xo::runner
