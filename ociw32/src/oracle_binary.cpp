// Oracle's binary NUMBER and DATE; see oracle_binary.h.
#include "oracle_binary.h"

#include <string>

#include "../sql/storage.h"

namespace ociw32 {

// Turns decimal text and stored dates into Oracle's binary bytes. A number is first reduced to its
// significant digits and the place of its point, then aligned to base-100 pairs, rounded to 20
// pairs and written with sign-dependent offsets. For example, 123.45 becomes pairs 1, 23, 45 with
// exponent 2, so the bytes are C2 02 18 2E.
int32_t encodeOracleNumber(std::string_view text, uint8_t* out) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ')
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    negative = text[i++] == '-';
  // The significant digits and where the point falls: value = 0.digits x 10^point.
  std::string digits;
  int64_t point = 0;
  bool seenPoint = false, any = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      any = true;
      // Leading zeros are not stored, but those after the point still move it: 0.005 gives digits
      // "5" and point -2.
      if (digits.empty() && c == '0') {
        if (seenPoint)
          --point;
        continue;
      }
      digits += c;
      if (!seenPoint)
        ++point;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (!any)
    return -1;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
      minus = text[i++] == '-';
    if (i >= text.size())
      return -1;
    int64_t e = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      // Stops growing at six digits, so a very long exponent cannot overflow and still ends up out
      // of range.
      if (e < 100000)
        e = e * 10 + (text[i] - '0');
    }
    point += minus ? -e : e;
  }
  while (i < text.size() && text[i] == ' ')
    ++i;
  if (i != text.size())
    return -1;
  while (!digits.empty() && digits.back() == '0')
    digits.pop_back();
  if (digits.empty()) {
    out[0] = 0x80;
    return 1;
  }
  // Base 100: the point moves to an even place.
  if (point % 2 != 0) {
    digits.insert(digits.begin(), '0');
    ++point;
  }
  int64_t exponent = point / 2;
  if (digits.size() % 2 != 0)
    digits += '0';
  int pairs[21];
  size_t count = digits.size() / 2;
  for (size_t k = 0; k < count && k < 21; ++k) {
    pairs[k] = (digits[2 * k] - '0') * 10 + (digits[2 * k + 1] - '0');
  }
  if (count > 20) {
    // Rounded at the twentieth digit.
    bool up = pairs[20] >= 50;
    count = 20;
    // Carries leftwards while a pair reaches 100. If the carry leaves the first pair, all pairs
    // were 99 and the value becomes a single 1 with the exponent one higher.
    for (size_t k = count; up && k-- > 0;) {
      if (++pairs[k] < 100) {
        up = false;
      } else {
        pairs[k] = 0;
      }
    }
    if (up) {
      pairs[0] = 1;
      count = 1;
      ++exponent;
    }
    // Pairs zeroed by the carry are dropped, as trailing zeros were before.
    while (count > 0 && pairs[count - 1] == 0)
      --count;
  }
  if (exponent > 62)
    return -2;
  if (exponent < -65) {
    out[0] = 0x80;
    return 1;
  }
  int32_t n = 0;
  if (!negative) {
    out[n++] = static_cast<uint8_t>(0xC0 + exponent);
    for (size_t k = 0; k < count; ++k)
      out[n++] = static_cast<uint8_t>(pairs[k] + 1);
  } else {
    out[n++] = static_cast<uint8_t>(0x3F - exponent);
    for (size_t k = 0; k < count; ++k)
      out[n++] = static_cast<uint8_t>(101 - pairs[k]);
    // 102 exceeds every digit byte of a negative number, so bytewise order matches numeric order:
    // -1.5 sorts before -1.
    if (count < 20)
      out[n++] = 102;
  }
  return n;
}

// The offset on the time fields makes midnight 1, 1, 1. The year 1998 gives 119, 198.
void encodeOracleDate(int64_t value, uint8_t* out) {
  sql::CivilDate d = sql::civilFromDateValue(value);
  int32_t year = d.year < 0 ? -d.year : d.year;
  if (d.year > 0) {
    out[0] = static_cast<uint8_t>(year / 100 + 100);
    out[1] = static_cast<uint8_t>(year % 100 + 100);
  } else {
    out[0] = static_cast<uint8_t>(100 - year / 100);
    out[1] = static_cast<uint8_t>(100 - year % 100);
  }
  out[2] = static_cast<uint8_t>(d.month);
  out[3] = static_cast<uint8_t>(d.day);
  out[4] = static_cast<uint8_t>(d.hour + 1);
  out[5] = static_cast<uint8_t>(d.minute + 1);
  out[6] = static_cast<uint8_t>(d.second + 1);
}

}  // namespace ociw32
