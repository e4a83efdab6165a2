/*
 * The host's value representations, as the report engine keeps them in its record buffers:
 * day numbers (the Julian Day Number minus 1), numbers in hundredths, date-times as a day
 * number and seconds. This file turns buffer bytes into display text and natural values from
 * a report definition ("1981-01-01", 12.5, "SMITH") into buffer bytes.
 *
 * Nothing here depends on the locale: digits are written and read by hand or with
 * std::to_chars / std::from_chars.
 */
#ifndef XO_HOST_RUNNER_HOST_VALUES_H
#define XO_HOST_RUNNER_HOST_VALUES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xo::runner {

struct CivilDate {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
};

// Day number of a date (Gregorian from 15 October 1582, Julian before), or nullopt for a date
// that does not exist. Years 1 to 9999.
std::optional<int32_t> dayNumberFromDate(const CivilDate& date);
// The date of a day number; nullopt for -1 (no date) and numbers before 1 January 1.
std::optional<CivilDate> dateFromDayNumber(int32_t dayNumber);

// "1981-01-01" -> day number; "1981-01-01 13:45:00" (or "13:45") adds seconds. Strict form:
// four-digit year, two-digit month and day, optional time with two-digit parts.
struct ParsedDateTime {
  int32_t dayNumber = 0;
  int32_t seconds = 0;
  bool hasTime = false;
};
std::optional<ParsedDateTime> parseDateTime(const std::string& text);

// Display text of a value.
std::string formatDate(int32_t dayNumber);                       // YYYY-MM-DD, "" for no date
std::string formatDateTime(int32_t dayNumber, int32_t seconds);  // YYYY-MM-DD HH:MM:SS
// A NumberField (hundredths) as a decimal: `decimals` digits after the point when it is 1 to
// 126, else the shortest text that reads back as the same value.
std::string formatHundredths(double hundredths, uint16_t decimals);
std::string formatInteger(int64_t value);

// One cell of a result, already in display form. Integer and Decimal texts are valid JSON
// numbers.
struct Cell {
  enum class Kind { Null, Integer, Decimal, Text };
  Kind kind = Kind::Null;
  std::string text;
  static Cell null() { return {}; }
  static Cell integer(std::string t) { return {Kind::Integer, std::move(t)}; }
  static Cell decimal(std::string t) { return {Kind::Decimal, std::move(t)}; }
  static Cell textual(std::string t) { return {Kind::Text, std::move(t)}; }
  bool operator==(const Cell&) const = default;
};

// Decodes the value of host type `fieldType` at `bytes` (a non-memo field). Unknown types
// give a null cell.
Cell decodeValue(uint16_t fieldType, const uint8_t* bytes, uint16_t decimals);

// The same display texts written straight into a caller's buffer, with no allocation, for the
// record-by-record output. Each writer puts at most ValueTextSize characters at `to` and
// returns the end of what it wrote (`to` itself for an empty text).
constexpr size_t ValueTextSize = 64;
char* writeInteger(char* to, int64_t value);
char* writeDate(char* to, int32_t dayNumber);
char* writeDateTime(char* to, int32_t dayNumber, int32_t seconds);
char* writeHundredths(char* to, double hundredths, uint16_t decimals);

// A value's display text where it can be read: numbers and dates written into `scratch`
// (ValueTextSize characters), a StringField's text in the record buffer itself. The kind and
// text are those of decodeValue's cell.
struct ValueText {
  Cell::Kind kind = Cell::Kind::Null;
  std::string_view text;
  bool plain = false;  // ASCII with nothing any output format escapes: numbers and dates
};
ValueText valueText(uint16_t fieldType, const uint8_t* bytes, uint16_t decimals, char* scratch);

// What a natural value became for the driver: the bytes of the host representation.
struct EncodedValue {
  std::vector<uint8_t> bytes;
};

// Host bytes for a JSON-ish scalar, for a field of host type `fieldType` (with `oracleType`,
// so a DATE delivered as text is compared as a date). On failure, the reason in `error`
// ("expects a date written YYYY-MM-DD", ...). Exactly one of the value arguments is used:
// text when isText, else number (isInteger says it had no fraction).
struct NaturalValue {
  enum class Kind { Text, Integer, Real, Boolean } kind = Kind::Text;
  std::string text;
  int64_t integer = 0;
  double real = 0;
  bool raw = false;  // a pattern: text passed as it is
};
std::optional<EncodedValue> encodeValue(uint16_t fieldType, int16_t oracleType,
                                        const NaturalValue& value, std::string& error);

// Text a person types into the parameter prompt for a natural value of a parameter with ODBC
// type code `typeCode` (dates get the prompt's yyyy-mm-dd hh:mm:ss.fff form).
std::optional<std::string> parameterText(int16_t typeCode, const NaturalValue& value,
                                         std::string& error);

std::string hostTypeName(uint16_t fieldType);
// A column's type as a declaration writes it, from what the driver's description knows:
// VARCHAR2(10), CHAR(2), DATE, LONG; a NUMBER's precision is not in the description.
std::string describedTypeName(int16_t oracleType, uint16_t size, uint16_t decimals,
                              uint16_t fieldType);
std::string oracleTypeName(int16_t oracleType);

// Latin-1 / ANSI bytes as UTF-8, for output.
std::string ansiToUtf8(const std::string& text);

}  // namespace xo::runner

#endif
