/*
 * Date texts and text delivery. The scan is written out rather than left to sscanf so that
 * it is bounded by the slot, never depends on the locale and has a defined result for
 * numbers too long for their field (they wrap, as the 16-bit cut would make of them anyway).
 */
#include "reading/value_text.h"

#include <cstring>

namespace xo {
namespace {

class Scanner {
 public:
  Scanner(const char* text, std::size_t length) noexcept : text_(text), end_(text + length) {}

  void skipSpace() noexcept {
    while (text_ < end_ && isSpace(*text_))
      ++text_;
  }

  // A decimal number with an optional sign after optional white space, as %d and %u read
  // it (%u accepts a sign too and negates modulo 2^32).
  bool number(uint32_t& value) noexcept {
    skipSpace();
    bool negative = false;
    if (text_ < end_ && (*text_ == '+' || *text_ == '-')) {
      negative = *text_ == '-';
      ++text_;
    }
    if (text_ >= end_ || !isDigit(*text_))
      return false;
    uint32_t result = 0;
    while (text_ < end_ && isDigit(*text_)) {
      result = result * 10u + static_cast<uint32_t>(*text_ - '0');
      ++text_;
    }
    value = negative ? 0u - result : result;
    return true;
  }

  bool literal(char c) noexcept {
    if (text_ >= end_ || *text_ != c)
      return false;
    ++text_;
    return true;
  }

 private:
  static bool isSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }
  static bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

  const char* text_;
  const char* end_;
};

}  // namespace

bool parseSessionForm(const char* text, std::size_t length, bool withTime,
                      DateFields& fields) noexcept {
  std::size_t size = withTime ? 19 : 10;
  if (length < size || (length > size && isDigitChar(text[size])))
    return false;  // a longer last number is the scan's
  if (!isDateHead(text) || !isDigitChar(text[8]) || !isDigitChar(text[9]))
    return false;
  if (withTime && (text[10] != ' ' || !isTimeForm(text + 11)))
    return false;
  fields.year = static_cast<int16_t>(twoDigitsAt(text) * 100u + twoDigitsAt(text + 2));
  fields.month = static_cast<uint16_t>(twoDigitsAt(text + 5));
  fields.day = static_cast<uint16_t>(twoDigitsAt(text + 8));
  fields.hour = fields.minute = fields.second = 0;
  if (withTime) {
    fields.hour = static_cast<uint16_t>(twoDigitsAt(text + 11));
    fields.minute = static_cast<uint16_t>(twoDigitsAt(text + 14));
    fields.second = static_cast<uint16_t>(twoDigitsAt(text + 17));
  }
  return true;
}

bool parseDateText(const char* text, std::size_t length, bool withTime,
                   DateFields& fields) noexcept {
  if (text == nullptr)
    return false;
  // Every date of a session arrives in this form.
  return parseSessionForm(text, length, withTime, fields) ||
         scanDateText(text, length, withTime, fields);
}

bool scanDateText(const char* text, std::size_t length, bool withTime,
                  DateFields& fields) noexcept {
  if (text == nullptr)
    return false;
  Scanner scan(text, length);
  uint32_t year = 0, month = 0, day = 0;
  if (!scan.number(year) || !scan.literal('/') || !scan.number(month) || !scan.literal('/') ||
      !scan.number(day))
    return false;
  fields.year = static_cast<int16_t>(static_cast<uint16_t>(year));
  fields.month = static_cast<uint16_t>(month);
  fields.day = static_cast<uint16_t>(day);
  fields.hour = fields.minute = fields.second = 0;
  if (!withTime)
    return true;
  uint32_t hour = 0, minute = 0, second = 0;
  scan.skipSpace();
  if (!scan.number(hour) || !scan.literal(':') || !scan.number(minute) || !scan.literal(':') ||
      !scan.number(second))
    return false;
  fields.hour = static_cast<uint16_t>(hour);
  fields.minute = static_cast<uint16_t>(minute);
  fields.second = static_cast<uint16_t>(second);
  return true;
}

void appendDateFraction(char* destination, std::size_t width, std::size_t length) noexcept {
  static const char fraction[] = ".00";
  std::size_t n = length;
  for (std::size_t i = 0; i < sizeof fraction - 1 && n < width - 1; ++i)
    destination[n++] = fraction[i];
  destination[n] = '\0';
}

}  // namespace xo
