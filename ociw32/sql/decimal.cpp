// Exact NUMBER arithmetic on decimal digits. Results are worked out exactly in a wide buffer
// (or, for division, to more digits than a NUMBER keeps) and then rounded once to NUMBER
// precision, so every operation rounds as Oracle's does. Nothing here allocates.
#include "decimal.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace ociw32::sql {

namespace {

constexpr int kWide = 272;

// A decimal with room for exact intermediate results: 0.d[0..n) * 10^exp.
struct Wide {
  bool negative = false;
  int32_t exp = 0;
  int32_t n = 0;
  // Only the first n digits hold values; the rest is uninitialised.
  uint8_t d[kWide];
};

int isEven(int32_t v) {
  // The remainder of a negative odd number is -1 in C++, so it is shifted before the test: -3
  // gives -1, then 1, and counts as odd.
  return ((v % 2) + 2) % 2 == 0;
}

// Strips leading and trailing zeros, rounds to NUMBER precision and checks the range.
int32_t finish(Wide& w, Decimal& out) {
  int32_t lead = 0;
  while (lead < w.n && w.d[lead] == 0)
    ++lead;
  if (lead == w.n) {
    out = Decimal{};
    return 0;
  }
  // Dropping a leading zero lowers the exponent by one, so the value stays: 0.012 * 10^3 becomes
  // 0.12 * 10^2. This must come before the precision is chosen, which depends on the final
  // exponent.
  if (lead > 0) {
    std::memmove(w.d, w.d + lead, static_cast<size_t>(w.n - lead));
    w.n -= lead;
    w.exp -= lead;
  }
  // A NUMBER stores digits in pairs aligned on even powers of ten. With an odd exponent the first
  // pair holds a single digit, so one digit fewer fits.
  int32_t keep = isEven(w.exp) ? Decimal::kMaxDigits : Decimal::kMaxDigits - 1;
  if (w.n > keep) {
    bool up = w.d[keep] >= 5;
    w.n = keep;
    if (up) {
      // The carry runs left through the nines. If all kept digits were nines, the result is a
      // single 1 with the exponent one higher, as 0.999 becomes 0.1 * 10^1.
      int32_t i = keep - 1;
      while (i >= 0 && w.d[i] == 9)
        w.d[i--] = 0;
      if (i >= 0) {
        ++w.d[i];
      } else {
        w.d[0] = 1;
        w.n = 1;
        ++w.exp;
      }
    }
  }
  // Without trailing zeros each value has one form, which compareMagnitude relies on when it
  // compares digit counts.
  while (w.n > 0 && w.d[w.n - 1] == 0)
    --w.n;
  // The range is checked after rounding, since a carry can raise the exponent. Too large a value
  // returns 1426 and leaves out untouched; too small a one becomes zero without an error.
  if (w.exp > Decimal::kMaxExponent)
    return 1426;
  if (w.exp < Decimal::kMinExponent) {
    out = Decimal{};
    return 0;
  }
  out.negative = w.negative;
  out.exponent = w.exp;
  out.count = w.n;
  std::memcpy(out.d, w.d, static_cast<size_t>(w.n));
  return 0;
}

int compareMagnitude(const Decimal& a, const Decimal& b) {
  if (a.isZero() || b.isZero())
    return a.isZero() ? (b.isZero() ? 0 : -1) : 1;
  // Stored digits have no leading zero, so the larger exponent is the larger magnitude whatever
  // the digits are.
  if (a.exponent != b.exponent)
    return a.exponent < b.exponent ? -1 : 1;
  int32_t n = a.count < b.count ? a.count : b.count;
  for (int32_t i = 0; i < n; ++i)
    if (a.d[i] != b.d[i])
      return a.d[i] < b.d[i] ? -1 : 1;
  // When the shared digits are equal, the longer number is larger, because its last digit is not
  // zero: 0.123 against 0.12.
  if (a.count == b.count)
    return 0;
  return a.count < b.count ? -1 : 1;
}

// Little-endian digit integers for the long divisions.
struct Big {
  // Digits run from the lowest at d[0] to the highest at d[n-1]. The highest is kept nonzero, so n
  // is the true length and zero has n == 0.
  int32_t n = 0;
  uint8_t d[kWide];
  void times10plus(uint8_t digit) {
    // Appending 0 to zero must leave it empty; a stored zero would break the length comparison in
    // compareBig.
    if (n == 0 && digit == 0)
      return;
    std::memmove(d + 1, d, static_cast<size_t>(n));
    d[0] = digit;
    ++n;
  }
  void trim() {
    while (n > 0 && d[n - 1] == 0)
      --n;
  }
};

int compareBig(const Big& a, const Big& b) {
  // Lengths decide first, which is right only because both numbers are trimmed.
  if (a.n != b.n)
    return a.n < b.n ? -1 : 1;
  for (int32_t i = a.n - 1; i >= 0; --i)
    if (a.d[i] != b.d[i])
      return a.d[i] < b.d[i] ? -1 : 1;
  return 0;
}

void subtractBig(Big& a, const Big& b) {  // a >= b
  int borrow = 0;
  for (int32_t i = 0; i < a.n; ++i) {
    // b has no more digits than a, so its missing places count as zero. As a >= b, no borrow is
    // left after the last digit.
    int v = a.d[i] - borrow - (i < b.n ? b.d[i] : 0);
    borrow = v < 0;
    a.d[i] = static_cast<uint8_t>(v < 0 ? v + 10 : v);
  }
  a.trim();
}

void bigFromDigits(const uint8_t* digits, int32_t count, Big& out) {
  out.n = count;
  for (int32_t i = 0; i < count; ++i)
    out.d[i] = digits[count - 1 - i];
  out.trim();
}

}  // namespace

// ---- conversions -----------------------------------------------------------------------------

Decimal decimalFromInteger(int64_t v) {
  Decimal out;
  if (v == 0)
    return out;
  out.negative = v < 0;
  // The magnitude is taken in unsigned arithmetic, because negating INT64_MIN as a signed value
  // would overflow.
  uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  uint8_t rev[24];
  int32_t n = 0;
  while (m != 0) {
    rev[n++] = static_cast<uint8_t>(m % 10);
    m /= 10;
  }
  out.exponent = n;
  int32_t start = 0;
  // For 1200, rev holds 0, 0, 2, 1 and start stops at 2. The result keeps the digits 1 and 2 with
  // exponent 4, which is 0.12 * 10^4.
  while (rev[start] == 0)
    ++start;  // trailing zeros of the value
  out.count = n - start;
  for (int32_t i = 0; i < out.count; ++i)
    out.d[i] = rev[n - 1 - i];
  return out;
}

// Returns false for NaN, for infinity and for a value beyond NUMBER's range, with out left at
// zero.
bool decimalFromReal(double v, Decimal& out) {
  out = Decimal{};
  if (std::isnan(v) || std::isinf(v))
    return false;
  if (v == 0)
    return true;
  char buf[40];
  // Fourteen places after the point give 15 significant digits, so 0.1 becomes exactly 0.1 and not
  // the longer expansion of its binary form.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  Wide w;
  w.negative = v < 0;
  const char* p = buf;
  if (*p == '-')
    ++p;
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9')
      w.d[w.n++] = static_cast<uint8_t>(*p - '0');
  int32_t e = 0;
  bool neg = false;
  if (p < r.ptr)
    ++p;
  if (p < r.ptr && (*p == '-' || *p == '+'))
    neg = *p++ == '-';
  for (; p < r.ptr; ++p)
    e = e * 10 + (*p - '0');
  // The text has one digit before the point and a Wide has none, hence the added one: 1.5e+02
  // becomes 0.15 * 10^3.
  w.exp = (neg ? -e : e) + 1;
  return finish(w, out) == 0;
}

// Accepts blanks at both ends, a sign, digits with an optional point and an exponent. Returns 1722
// when the text is not such a number and 1426 when it is too large.
int32_t parseDecimal(std::string_view text, Decimal& out) {
  size_t b = 0, e = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (b < e && blank(text[b]))
    ++b;
  while (e > b && blank(text[e - 1]))
    --e;
  std::string_view s = text.substr(b, e - b);
  if (s.empty())
    return 1722;
  size_t i = 0;
  Wide w;
  if (s[0] == '+' || s[0] == '-') {
    w.negative = s[0] == '-';
    ++i;
  }
  int32_t intDigits = 0, fracDigits = 0;
  bool significant = false;
  int32_t pointExp = 0;  // exponent of 0.ddd form from the digits kept
  // Leading zeros are skipped, but each later integer digit raises pointExp even when the buffer
  // is full, so the magnitude survives the loss of digits.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    ++intDigits;
    if (s[i] != '0')
      significant = true;
    if (significant) {
      if (w.n < kWide)
        w.d[w.n++] = static_cast<uint8_t>(s[i] - '0');
      ++pointExp;
    }
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      ++fracDigits;
      if (s[i] != '0')
        significant = true;
      if (significant) {
        if (w.n < kWide)
          w.d[w.n++] = static_cast<uint8_t>(s[i] - '0');
      } else {
        // A zero between the point and the first significant digit lowers the exponent: 0.0012
        // keeps the digits 1 and 2 with pointExp -2.
        --pointExp;
      }
    }
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, a lone "." does
  // not.
  if (intDigits + fracDigits == 0)
    return 1722;
  int64_t exp10 = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
      neg = s[i++] == '-';
    size_t start = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
      if (exp10 < 100000)
        exp10 = exp10 * 10 + (s[i] - '0');
    if (i == start)
      return 1722;
    if (neg)
      exp10 = -exp10;
  }
  if (i != s.size())
    return 1722;
  // Zero stays zero whatever its exponent, so this comes before the range checks.
  if (!significant) {
    out = Decimal{};
    return 0;
  }
  int64_t exp = pointExp + exp10;
  // These wide limits only make the exponent fit 32 bits; finish applies NUMBER's own range.
  if (exp > 100000)
    return 1426;
  if (exp < -100000) {
    out = Decimal{};
    return 0;
  }
  w.exp = static_cast<int32_t>(exp);
  return finish(w, out);
}

// Returns the full length of the text even when capacity cuts it short. What is written ends in a
// zero byte, and a capacity of 0 writes nothing.
int32_t formatDecimal(const Decimal& v, char* out, size_t capacity) {
  char buf[96];
  size_t n = 0;
  auto put = [&](char c) { buf[n++] = c; };
  if (v.isZero()) {
    put('0');
  } else {
    if (v.negative)
      put('-');
    int32_t sci = v.exponent - 1;
    // Plain notation is used while the leading digit's power of ten is from -38 to 39. Beyond that
    // the form is like 1E+40 or 1.5E-39.
    if (sci >= 40 || sci < -38) {
      put(static_cast<char>('0' + v.d[0]));
      if (v.count > 1) {
        put('.');
        for (int32_t i = 1; i < v.count; ++i)
          put(static_cast<char>('0' + v.d[i]));
      }
      put('E');
      put(sci < 0 ? '-' : '+');
      int32_t a = sci < 0 ? -sci : sci;
      if (a >= 100)
        put(static_cast<char>('0' + a / 100));
      put(static_cast<char>('0' + (a / 10) % 10));
      put(static_cast<char>('0' + a % 10));
    } else if (v.exponent <= 0) {
      // No zero is written before the point: 0.05 has exponent -1, so one zero follows the point
      // and the text is ".05".
      put('.');
      for (int32_t i = v.exponent; i < 0; ++i)
        put('0');
      for (int32_t i = 0; i < v.count; ++i)
        put(static_cast<char>('0' + v.d[i]));
    } else {
      // Places past the stored digits are the trailing zeros that were stripped: digits 1 and 2
      // with exponent 4 give "1200".
      for (int32_t i = 0; i < v.exponent; ++i)
        put(i < v.count ? static_cast<char>('0' + v.d[i]) : '0');
      if (v.count > v.exponent) {
        put('.');
        for (int32_t i = v.exponent; i < v.count; ++i)
          put(static_cast<char>('0' + v.d[i]));
      }
    }
  }
  if (capacity > 0) {
    size_t k = n < capacity - 1 ? n : capacity - 1;
    std::memcpy(out, buf, k);
    out[k] = '\0';
  }
  return static_cast<int32_t>(n);
}

std::string decimalText(const Decimal& v) {
  char buf[96];
  int32_t n = formatDecimal(v, buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(n));
}

double decimalToDouble(const Decimal& v) {
  if (v.isZero())
    return 0;
  char buf[64];
  size_t n = 0;
  if (v.negative)
    buf[n++] = '-';
  for (int32_t i = 0; i < v.count; ++i)
    buf[n++] = static_cast<char>('0' + v.d[i]);
  buf[n++] = 'e';
  // The digits are written as an integer, so the exponent is lowered by their count: 1.25 becomes
  // 125e-2. Parsing that text rounds only once.
  auto r = std::to_chars(buf + n, buf + sizeof buf, v.exponent - v.count);
  double out = 0;
  std::from_chars(buf, r.ptr, out);
  return out;
}

// Drops the fraction, so -2.7 gives -2. Returns false, with out at 0, when the integer part does
// not fit 64 bits.
bool decimalToInteger(const Decimal& v, int64_t& out) {
  out = 0;
  if (v.exponent <= 0 || v.isZero())
    return true;
  if (v.exponent > 19)
    return false;
  uint64_t m = 0;
  for (int32_t i = 0; i < v.exponent; ++i) {
    uint64_t digit = i < v.count ? v.d[i] : 0;
    if (m > (UINT64_MAX - digit) / 10)
      return false;
    m = m * 10 + digit;
  }
  if (v.negative) {
    // The negative range reaches one further than the positive one, so INT64_MIN is accepted.
    if (m > static_cast<uint64_t>(INT64_MAX) + 1)
      return false;
    out = static_cast<int64_t>(0 - m);
  } else {
    if (m > static_cast<uint64_t>(INT64_MAX))
      return false;
    out = static_cast<int64_t>(m);
  }
  return true;
}

int compareDecimal(const Decimal& a, const Decimal& b) {
  if (a.isZero() && b.isZero())
    return 0;
  bool an = a.negative && !a.isZero(), bn = b.negative && !b.isZero();
  if (an != bn)
    return an ? -1 : 1;
  if (a.isZero())
    return bn ? 1 : -1;
  if (b.isZero())
    return an ? -1 : 1;
  int m = compareMagnitude(a, b);
  return an ? -m : m;
}

// ---- arithmetic ------------------------------------------------------------------------------

int32_t addDecimal(const Decimal& a, const Decimal& b, Decimal& out) {
  if (a.isZero()) {
    out = b;
    return 0;
  }
  if (b.isZero()) {
    out = a;
    return 0;
  }
  // An operand this far below the other's last kept digit cannot change the rounded sum.
  if (a.exponent - b.exponent > 2 * Decimal::kMaxDigits + 4) {
    out = a;
    return 0;
  }
  if (b.exponent - a.exponent > 2 * Decimal::kMaxDigits + 4) {
    out = b;
    return 0;
  }
  int32_t top = (a.exponent > b.exponent ? a.exponent : b.exponent) + 1;  // room for a carry
  // The lowest place used by either operand. For 12.5 + 0.75, top is 3 and low is -2, so the rows
  // are 01250 and 00075; their sum 01325 with exponent 3 is 13.25.
  int32_t lowA = a.exponent - a.count, lowB = b.exponent - b.count;
  int32_t low = lowA < lowB ? lowA : lowB;
  int32_t width = top - low;
  Wide w;
  w.n = width;
  w.exp = top;
  std::memset(w.d, 0, static_cast<size_t>(width));
  auto place = [&](const Decimal& v, uint8_t* dst) {
    std::memset(dst, 0, static_cast<size_t>(width));
    int32_t offset = top - v.exponent;
    std::memcpy(dst + offset, v.d, static_cast<size_t>(v.count));
  };
  uint8_t x[kWide], y[kWide];
  place(a, x);
  place(b, y);
  if (a.negative == b.negative) {
    int carry = 0;
    for (int32_t i = width - 1; i >= 0; --i) {
      int s = x[i] + y[i] + carry;
      carry = s >= 10;
      w.d[i] = static_cast<uint8_t>(carry ? s - 10 : s);
    }
    w.negative = a.negative;
  } else {
    // With opposite signs the smaller magnitude is taken from the larger, so no borrow is left
    // over, and the result has the larger one's sign. Equal magnitudes give a plain zero.
    int m = compareMagnitude(a, b);
    if (m == 0) {
      out = Decimal{};
      return 0;
    }
    const uint8_t* big = m > 0 ? x : y;
    const uint8_t* small = m > 0 ? y : x;
    int borrow = 0;
    for (int32_t i = width - 1; i >= 0; --i) {
      int s = big[i] - small[i] - borrow;
      borrow = s < 0;
      w.d[i] = static_cast<uint8_t>(borrow ? s + 10 : s);
    }
    w.negative = m > 0 ? a.negative : b.negative;
  }
  return finish(w, out);
}

int32_t subtractDecimal(const Decimal& a, const Decimal& b, Decimal& out) {
  return addDecimal(a, negateDecimal(b), out);
}

int32_t multiplyDecimal(const Decimal& a, const Decimal& b, Decimal& out) {
  if (a.isZero() || b.isZero()) {
    out = Decimal{};
    return 0;
  }
  int acc[2 * Decimal::kMaxDigits + 4] = {};
  // Products are summed by place and carried afterwards. The i + j + 1 leaves acc[0] free for the
  // last carry: 0.5 * 0.5 puts 25 in acc[1], which becomes 2 and 5, or 0.25.
  for (int32_t i = 0; i < a.count; ++i)
    for (int32_t j = 0; j < b.count; ++j)
      acc[i + j + 1] += a.d[i] * b.d[j];
  int32_t n = a.count + b.count;
  for (int32_t k = n - 1; k > 0; --k) {
    acc[k - 1] += acc[k] / 10;
    acc[k] %= 10;
  }
  Wide w;
  w.negative = a.negative != b.negative;
  w.exp = a.exponent + b.exponent;
  w.n = n;
  for (int32_t k = 0; k < n; ++k)
    w.d[k] = static_cast<uint8_t>(acc[k]);
  return finish(w, out);
}

int32_t divideDecimal(const Decimal& a, const Decimal& b, Decimal& out) {
  if (b.isZero())
    return 1476;
  if (a.isZero()) {
    out = Decimal{};
    return 0;
  }
  Big divisor, rest;
  bigFromDigits(b.d, b.count, divisor);
  Wide w;
  w.negative = a.negative != b.negative;
  // The divisor is used as an integer, so its digit count is added back. For 1 / 4 the exponent is
  // 1 and the quotient digits are 0, 2, 5: 0.025 * 10 is 0.25.
  w.exp = a.exponent - b.exponent + b.count;
  int32_t significant = 0;
  // One digit beyond the most a NUMBER keeps decides the rounding (half away from zero).
  const int32_t want = Decimal::kMaxDigits + 1;
  for (int32_t i = 0; w.n < kWide; ++i) {
    rest.times10plus(i < a.count ? a.d[i] : 0);
    uint8_t q = 0;
    // The rest was below the divisor before the new digit came in, so this runs at most nine
    // times.
    while (compareBig(rest, divisor) >= 0) {
      subtractBig(rest, divisor);
      ++q;
    }
    w.d[w.n++] = q;
    if (q != 0 || significant > 0)
      ++significant;
    // Leading zeros of the quotient do not count as significant. An exact quotient ends early, but
    // only after all digits of a have been brought down.
    if (significant >= want || (i + 1 >= a.count && rest.n == 0 && significant > 0))
      break;
  }
  return finish(w, out);
}

// The remainder takes the sign of a, and a zero divisor returns a itself instead of an error.
int32_t modDecimal(const Decimal& a, const Decimal& b, Decimal& out) {
  if (b.isZero() || a.isZero()) {
    out = a;
    return 0;
  }
  if (compareMagnitude(a, b) < 0) {
    out = a;
    return 0;
  }
  int32_t lowA = a.exponent - a.count, lowB = b.exponent - b.count;
  int32_t low = lowA < lowB ? lowA : lowB;
  int32_t widthA = a.exponent - low;
  if (widthA > kWide - 8) {
    // Beyond exact reach: a - b * TRUNC(a / b) in NUMBER precision.
    Decimal q, p;
    if (int32_t rc = divideDecimal(a, b, q))
      return rc;
    q = roundDecimalPlaces(q, 0, true);
    if (int32_t rc = multiplyDecimal(b, q, p))
      return rc;
    return subtractDecimal(a, p, out);
  }
  // Both as integers in units of 10^low, then the remainder digit by digit.
  Big divisor, rest;
  uint8_t digitsB[kWide] = {};
  std::memcpy(digitsB, b.d, static_cast<size_t>(b.count));
  // Zeros after b's digits bring it to the common unit. As b is not larger than a here, its width
  // is within widthA. For MOD(7.5, 2) the unit is 0.1: 75 and 20 leave 15, which is 1.5.
  bigFromDigits(digitsB, b.exponent - low, divisor);
  for (int32_t i = 0; i < widthA; ++i) {
    rest.times10plus(i < a.count ? a.d[i] : 0);
    while (compareBig(rest, divisor) >= 0)
      subtractBig(rest, divisor);
  }
  Wide w;
  w.negative = a.negative;
  w.n = rest.n;
  for (int32_t i = 0; i < rest.n; ++i)
    w.d[i] = rest.d[rest.n - 1 - i];
  w.exp = low + rest.n;
  return finish(w, out);
}

Decimal negateDecimal(Decimal v) {
  // Zero is left alone so that it does not become negative.
  if (!v.isZero())
    v.negative = !v.negative;
  return v;
}

// Negative places round to the left of the point. Unless truncating, halves go away from zero. A
// value without digits past the cut is returned unchanged.
Decimal roundDecimalPlaces(const Decimal& v, int64_t places, bool truncate) {
  if (v.isZero())
    return v;
  int64_t keep = static_cast<int64_t>(v.exponent) + places;  // digits kept
  if (keep >= v.count)
    return v;
  // The first digit lies at least one place below the rounding digit, so the value is under a
  // tenth of a unit and goes to zero.
  if (keep < 0)
    return Decimal{};
  Wide w;
  w.negative = v.negative;
  // A zero is put in front to take a carry, and the exponent rises to match. Rounding 9.96 to one
  // place turns 0, 9, 9 into 1, 0, 0 with exponent 2, which is 10.
  w.exp = v.exponent + 1;
  w.d[0] = 0;
  std::memcpy(w.d + 1, v.d, static_cast<size_t>(v.count));
  int32_t k = static_cast<int32_t>(keep) + 1;
  bool up = !truncate && w.d[k] >= 5;
  w.n = k;
  if (up) {
    int32_t i = k - 1;
    // The zero in front ends this loop even when all the kept digits are nines.
    while (w.d[i] == 9)
      w.d[i--] = 0;
    ++w.d[i];
  }
  Decimal out;
  finish(w, out);
  return out;
}

Decimal ceilDecimal(const Decimal& v) {
  Decimal t = roundDecimalPlaces(v, 0, true);
  // Truncation goes toward zero, so only a positive value with a fraction needs one more: 2.1
  // gives 3, while -2.1 is already right at -2.
  if (!v.negative && compareDecimal(t, v) != 0) {
    Decimal one = decimalFromInteger(1), out;
    addDecimal(t, one, out);
    return out;
  }
  return t;
}

Decimal floorDecimal(const Decimal& v) {
  Decimal t = roundDecimalPlaces(v, 0, true);
  // The mirror of ceilDecimal: a negative value with a fraction moves one further down, so -2.1
  // goes to -2 and then to -3.
  if (v.negative && compareDecimal(t, v) != 0) {
    Decimal one = decimalFromInteger(-1), out;
    addDecimal(t, one, out);
    return out;
  }
  return t;
}

int32_t fitDecimal(const Decimal& v, int32_t precision, int32_t scale, Decimal& out) {
  out = roundDecimalPlaces(v, scale, false);
  // Checked after rounding, which can add an integer digit. For precision 5 and scale 2, 999.995
  // rounds to 1000 with exponent 4, above the 3 allowed.
  if (!out.isZero() && out.exponent > precision - scale)
    return 1438;
  return 0;
}

// Writes Oracle's NUMBER bytes and returns their count. 123.45 pairs up as 01 23 45 and gives 194,
// 2, 24, 46; -123.45 gives 61, 100, 78, 56, 102.
int32_t oracleNumberBytes(const Decimal& v, uint8_t out[21]) {
  if (v.isZero()) {
    out[0] = 0x80;
    return 1;
  }
  // Base-100 digits: pairs aligned on even powers of ten.
  uint8_t digits[Decimal::kMaxDigits + 2];
  int32_t n = 0;
  int32_t e = v.exponent;
  // An odd exponent needs a zero in front to align the pairs with the point.
  if (!isEven(e)) {
    digits[n++] = 0;
    ++e;
  }
  for (int32_t i = 0; i < v.count; ++i)
    digits[n++] = v.d[i];
  if (n % 2)
    digits[n++] = 0;
  int32_t pairs = n / 2;
  int32_t exp100 = e / 2 - 1;  // value = m1.m2... * 100^exp100
  int32_t len = 0;
  out[len++] = static_cast<uint8_t>(v.negative ? 62 - exp100 : 193 + exp100);
  for (int32_t i = 0; i < pairs; ++i) {
    int m = digits[2 * i] * 10 + digits[2 * i + 1];
    out[len++] = static_cast<uint8_t>(v.negative ? 101 - m : m + 1);
  }
  // The closing 102 is above any negative digit byte, so -1 sorts after -1.5 when bytes are
  // compared. With twenty pairs, the exponent and digits already fill all 21 bytes and it is left
  // out.
  if (v.negative && pairs < 20)
    out[len++] = 102;
  return len;
}

}  // namespace ociw32::sql
