// The ROWS5 values as every reader of the read path sees them, folded into one number so
// that the readers can be held to each other (no figure is reported from a read whose rows
// or checksum differ from the plain loop's). Apart from bench_support.h so that the ODBC
// reader, which cannot include the driver's declarations, uses it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace xo::bench {

// The ROWS5 values as every reader sees them, folded into one number so that readers can be
// held to each other: per column of each row either a NULL or its value (the ID and CODE as
// integers, AMOUNT as the host's hundredths, HIRED as the host's day number, NAME without
// its trailing blanks).
class RowsChecksum {
 public:
  void null() { mix(0x6e756c6c6e756c6cu); }
  void integer(int64_t v) { mix(static_cast<uint64_t>(v)); }
  void hundredths(double v) {  // the value already times 100
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    mix(bits);
  }
  void text(const char* t, std::size_t n) {  // trailing blanks are dropped here
    while (n > 0 && t[n - 1] == ' ')
      --n;
    // The length and the first and last eight bytes: cheap, and enough to tell texts apart.
    uint64_t head = 0, tail = 0;
    std::memcpy(&head, t, n < 8 ? n : 8);
    if (n > 8)
      std::memcpy(&tail, t + n - 8, 8);
    mix(n);
    mix(head);
    mix(tail);
  }
  void day(int64_t dayNumber) { mix(static_cast<uint64_t>(dayNumber) ^ 0x64617900u); }
  // A stored DATE (JDN * 86400 + seconds) as its day number.
  void storedDate(int64_t value) { day(value / 86400 - 1); }
  uint64_t value() const { return h_; }

 private:
  void mix(uint64_t v) { h_ = (h_ ^ v) * 0x100000001b3u + 0x9e3779b97f4a7c15u; }
  uint64_t h_ = 0xcbf29ce484222325u;
};

}  // namespace xo::bench
