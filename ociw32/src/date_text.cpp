// Dates as the session's text; see date_text.h.
#include "date_text.h"

#include <cstring>

namespace ociw32 {

using namespace date_text_detail;

namespace {

// Prepares a date format once as a list of one-letter operations, then writes each date value by
// walking that list, two digits at a time. prepare has to come first, since format answers -1
// while no usable list exists. When the list spells the session's usual form, format skips it and
// hands the value to writeFixed.
inline char* writeTwo(char* p, int32_t v) {
  const char* pair = kPairs + 2 * (v % 100);
  p[0] = pair[0];
  p[1] = pair[1];
  return p + 2;
}

}  // namespace

void FastDateFormat::prepare(const std::string& format) {
  source = format;
  ops.clear();
  usable = false;
  fixedForm_ = false;
  size_t i = 0;
  // Compares without regard to letter case and moves i past the word only on a match, so each test
  // in the chain below also consumes what it finds.
  auto at = [&](const char* word) {
    size_t n = std::strlen(word);
    if (format.size() - i < n)
      return false;
    for (size_t k = 0; k < n; ++k) {
      char ch = format[i + k];
      if (ch >= 'a' && ch <= 'z')
        ch = static_cast<char>(ch - 'a' + 'A');
      if (ch != word[k])
        return false;
    }
    i += n;
    return true;
  };
  while (i < format.size()) {
    char ch = format[i];
    // The longer word is tried first: with YY first, YYYY would become two two-digit years and
    // 1999 would print as 9999.
    if (at("YYYY")) {
      ops.push_back({'Y', 0});
    } else if (at("YY")) {
      ops.push_back({'y', 0});
    } else if (at("MM")) {
      ops.push_back({'M', 0});
    } else if (at("DD")) {
      ops.push_back({'D', 0});
    } else if (at("HH24")) {
      ops.push_back({'H', 0});
    } else if (at("MI")) {
      ops.push_back({'I', 0});
    } else if (at("SS")) {
      ops.push_back({'S', 0});
    } else if (ch == ' ' || ch == '/' || ch == '-' || ch == ':' || ch == '.' || ch == ',' ||
               ch == ';') {
      ops.push_back({'L', ch});
      ++i;
    } else {
      // One unknown element gives up the whole format; usable is still false from the start of the
      // call.
      ops.clear();
      return;
    }
  }
  usable = !ops.empty() && ops.size() <= 32;
  static constexpr char kFixed[] = "Y/M/D H:I:S";
  // The usual form makes 11 ops, one for each character of kFixed, so another count rules it out
  // before the comparison.
  fixedForm_ = ops.size() == sizeof kFixed - 1;
  for (size_t k = 0; fixedForm_ && k < ops.size(); ++k) {
    const char want = kFixed[k];
    const bool literal = want == '/' || want == ' ' || want == ':';
    fixedForm_ = literal ? ops[k].kind == 'L' && ops[k].literal == want : ops[k].kind == want;
  }
}

bool FastDateFormat::civilDate(int64_t jdn, int32_t& year, int32_t& month, int32_t& day) {
  return civilOf(jdn, year, month, day);
}

int32_t FastDateFormat::format(int64_t value, char* out) const {
  if (!usable || value < kFirstDateValue || value >= kEndDateValue)
    return -1;
  if (fixedForm_)
    return writeFixed(value, out) ? kFixedLength : -1;
  const int64_t jdn = value / sql::kSecondsPerDay;
  const int32_t secs = static_cast<int32_t>(value - jdn * sql::kSecondsPerDay);
  int32_t year, month, day;
  if (!civilOf(jdn, year, month, day))
    return -1;
  // For example, 45296 seconds give hour 12, minute 754 % 60 = 34 and second 56.
  const int32_t hour = secs / 3600;
  const int32_t minute = (secs / 60) % 60;
  const int32_t second = secs % 60;
  char* p = out;
  for (const Op& op : ops) {
    switch (op.kind) {
      case 'Y':
        p = writeTwo(p, year / 100);
        p = writeTwo(p, year % 100);
        break;
      case 'y':
        p = writeTwo(p, year % 100);
        break;
      case 'M':
        p = writeTwo(p, month);
        break;
      case 'D':
        p = writeTwo(p, day);
        break;
      case 'H':
        p = writeTwo(p, hour);
        break;
      case 'I':
        p = writeTwo(p, minute);
        break;
      case 'S':
        p = writeTwo(p, second);
        break;
      default:
        *p++ = op.literal;
        break;
    }
  }
  return static_cast<int32_t>(p - out);
}

}  // namespace ociw32
