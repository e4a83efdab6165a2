/*
 * Oracle literals for the record selection and the linked-record lookups.
 *
 * Numbers are written with std::to_chars, which does not look at the locale: a German
 * decimal comma must never reach the server.
 */
#include "query/sql_literal.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "interface/driver_api.h"
#include "query/bounded_text.h"
#include "query/day_number.h"

namespace xo {
namespace {

const char* const MonthAbbreviations[13] = {"Zero", "JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL",  "AUG", "SEP", "OCT", "NOV", "DEC"};

template <class T>
T readValue(const void* value, std::size_t index = 0) noexcept {
  T result;
  std::memcpy(&result, static_cast<const unsigned char*>(value) + index * sizeof(T), sizeof(T));
  return result;
}

// Drops the zeros that end the fraction of `text` (which has a decimal point), keeping the
// point itself.
std::size_t trimFractionZeros(const char* text, std::size_t length) noexcept {
  while (length > 0 && text[length - 1] == '0')
    --length;
  return length;
}

constexpr std::size_t NumberTextSize = 48;

// A NumberField (hundredths) in 15 significant digits: fixed notation for decimal exponents
// -1 to 14, else d.dddddddddddddde+nnn; trailing fraction zeros dropped, point kept.
bool writeNumber(double hundredths, BoundedText& out) noexcept {
  const double value = hundredths / 100.0;
  if (!std::isfinite(value))
    return false;
  char scientific[NumberTextSize];
  auto done = std::to_chars(scientific, scientific + sizeof scientific, value,
                            std::chars_format::scientific, 14);
  if (done.ec != std::errc())
    return false;
  const char* e = static_cast<const char*>(std::memchr(scientific, 'e', done.ptr - scientific));
  if (e == nullptr)
    return false;
  int exponent = 0;
  if (std::from_chars(e[1] == '+' ? e + 2 : e + 1, done.ptr, exponent).ec != std::errc())
    return false;

  if (exponent >= -1 && exponent <= 14) {
    char fixed[NumberTextSize];
    auto written =
        std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed, 14 - exponent);
    if (written.ec != std::errc())
      return false;
    std::size_t length = static_cast<std::size_t>(written.ptr - fixed);
    if (length > NumberTextSize)
      return false;
    if (std::memchr(fixed, '.', length) != nullptr) {
      out.append(fixed, trimFractionZeros(fixed, length));
    } else {
      out.append(fixed, length);
      out.append('.');
    }
    return true;
  }
  std::size_t mantissa = static_cast<std::size_t>(e - scientific);
  if (mantissa > NumberTextSize)
    return false;
  out.append(scientific, trimFractionZeros(scientific, mantissa));
  out.append('e');
  out.append(exponent < 0 ? '-' : '+');
  out.appendPadded(exponent < 0 ? -exponent : exponent, 3);
  return true;
}

// 'DD-MON-YYYY (without the closing quote).
void writeDateText(int32_t dayNumber, BoundedText& out) noexcept {
  const CalendarDate date = DayNumberToDate(dayNumber);
  out.append('\'');
  out.appendPadded(date.day, 2);
  out.append('-');
  out.append(MonthAbbreviations[date.month <= 12 ? date.month : 0], 3);
  out.append('-');
  // Four digits for the years 0 to 9999; others are written whole (the server refuses them)
  // rather than cut to four digits, which would name another year.
  out.appendPadded(date.year, 4);
}

// The text the driver delivers DATE columns in as strings: YYYY/MM/DD HH:MI:SS.FF.
bool isDeliveredDateText(const char* text) noexcept {
  return std::strlen(text) == 22 && text[4] == '/' && text[7] == '/' && text[10] == ' ' &&
         text[13] == ':' && text[16] == ':' && text[19] == '.';
}

void writeStringLiteral(const char* text, BoundedText& out) noexcept {
  if (isDeliveredDateText(text)) {
    out.append("TO_DATE ('");
    out.append(text, 19);
    out.append("', 'YYYY/MM/DD HH24:MI:SS')");
    return;
  }
  out.append('\'');
  for (const char* c = text; *c != '\0' && !out.hasOverflowed(); ++c) {
    if (*c == '\'')
      out.append('\'');
    out.append(*c);
  }
  out.append('\'');
}

}  // namespace

int32_t FormatSqlLiteral(uint16_t valueType, const void* value, char* output,
                         char* /*errorText*/) noexcept {
  if (value == nullptr || output == nullptr)
    return ResultFailed;
  char buffer[LiteralBufferSize];
  BoundedText out(buffer, sizeof buffer);
  switch (valueType) {
    case Int16Field:
      out.appendPadded(readValue<int16_t>(value), 1);
      break;
    case Int32Field:
      out.appendPadded(readValue<int32_t>(value), 1);
      break;
    case NumberField:
      if (!writeNumber(readValue<double>(value), out))
        return ResultFailed;
      break;
    case DateField:
      out.append("TO_DATE (");
      writeDateText(readValue<int32_t>(value), out);
      out.append("', 'DD-MON-YYYY')");
      break;
    case DateTimeField: {
      const int32_t seconds = readValue<int32_t>(value, 1);
      out.append("TO_DATE (");
      writeDateText(readValue<int32_t>(value, 0), out);
      out.append(' ');
      out.appendPadded(seconds / 3600, 2);
      out.append(':');
      out.appendPadded((seconds % 3600) / 60, 2);
      out.append(':');
      out.appendPadded(seconds % 60, 2);
      out.append("', 'DD-MON-YYYY HH24:MI:SS')");
      break;
    }
    case StringField:
      writeStringLiteral(static_cast<const char*>(value), out);
      break;
    default:
      return ResultFailed;
  }
  if (out.hasOverflowed())
    return ResultFailed;
  std::memcpy(output, buffer, out.size() + 1);
  return ResultOk;
}

namespace {

constexpr const char LikeKeyword[] = "QUILLON_LIKE";
constexpr const char StartWithKeyword[] = "QUILLON_STARTWITH";

}  // namespace

PatternOutcome TranslatePattern(const char* literal, char* output) noexcept {
  BoundedText out(output, LiteralBufferSize);
  const char* like = std::strstr(literal, LikeKeyword);
  const char* startWith = std::strstr(literal, StartWithKeyword);
  if (like == nullptr && startWith == nullptr) {
    out.append(literal);
    if (out.hasOverflowed()) {
      output[0] = '\0';
      return PatternOutcome::TooLong;
    }
    return PatternOutcome::NoPattern;
  }
  if (like != nullptr) {
    // "*" and "?" are the user's wildcards; a backslash takes the next character as it is.
    out.append('\'');
    for (const char* c = like + sizeof LikeKeyword - 1; *c != '\0'; ++c) {
      if (*c == '\\') {
        if (c[1] == '\0')
          break;
        out.append(*++c);
      } else if (*c == '*') {
        out.append('%');
      } else if (*c == '?') {
        out.append('_');
      } else {
        out.append(*c);
      }
    }
  }
  if (startWith != nullptr) {
    out.append('\'');
    for (const char* c = startWith + sizeof StartWithKeyword - 1; *c != '\0'; ++c) {
      if (*c == '\'' && c[1] == '\0') {
        out.append("%'");
      } else {
        out.append(*c);
      }
    }
  }
  if (out.hasOverflowed()) {
    output[0] = '\0';
    return PatternOutcome::TooLong;
  }
  return PatternOutcome::Pattern;
}

}  // namespace xo
