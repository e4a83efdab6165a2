// How Oracle values are held in the SQLite database, and the allocation-free conversions the
// fetch path and the SQL functions share.
//
// NUMBER, FLOAT, INTEGER  SQLite INTEGER when the value is integral and fits 64 bits, else REAL.
// VARCHAR2, LONG, ROWID   SQLite TEXT. An empty text is never stored: '' is NULL in Oracle, and
//   MLSLABEL              the emitted SQL turns '' into NULL; binds of empty text must be bound
//                         as NULL by the caller.
// CHAR(n)                 SQLite TEXT, blank-padded to n on INSERT and UPDATE (the emitted SQL
//                         pads; the column's declaration does not).
// RAW, LONG RAW           SQLite BLOB.
// DATE                    SQLite INTEGER: Julian Day Number * 86400 + seconds since midnight.
//                         JDN 2451545 is 1 January 2000; 1 January 4712 BC is JDN 366 and
//                         31 December 9999 is JDN 5373484. Dates before 15 October 1582 are
//                         Julian-calendar dates, there is no year 0 (the year before 1 is -1).
// ROWID pseudo-column     the SQLite rowid (INTEGER), described as type 11.
//
// The physical column declaration for each Oracle type is physicalDeclaration(); tables are
// created with it so that SQLite's affinity leaves the stored classes above alone.
#ifndef OCIW32_SQL_STORAGE_H
#define OCIW32_SQL_STORAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ociw32::sql {

// Oracle internal type codes as odescr and the dictionary report them.
enum OraTypeCode : int16_t {
  kTypeVarchar2 = 1,
  kTypeNumber = 2,
  kTypeLong = 8,
  kTypeRowid = 11,
  kTypeDate = 12,
  kTypeRaw = 23,
  kTypeLongRaw = 24,
  kTypeChar = 96,
  kTypeMlsLabel = 106,
};

// One Oracle type with the figures odescr reports for it.
//   VARCHAR2(n) 1/n, CHAR(n) 96/n, NUMBER(p,s) 2/22/p/s (NUMBER alone 2/22/0/0, INTEGER 2/22/38/0,
//   FLOAT 2/22/126/-127), DATE 12/7, LONG 8/0, RAW(n) 23/n, LONG RAW 24/0, ROWID 11/6,
//   MLSLABEL 106/255.
struct OraType {
  int16_t code = kTypeVarchar2;
  int32_t size = 0;
  int16_t precision = 0;
  int16_t scale = 0;
  bool nullable = true;

  bool operator==(const OraType&) const = default;
};

OraType varchar2Type(int32_t n);
OraType charType(int32_t n);
OraType numberType(int16_t precision = 0, int16_t scale = 0);
OraType integerType();
OraType floatType();
OraType dateType();

// The SQLite column declaration for a column of this type ("NUMERIC"-free, so no affinity
// changes the stored value): "ORA_NUMBER", "ORA_TEXT", "ORA_DATE", "BLOB".
const char* physicalDeclaration(const OraType& type);

// The Oracle type name as the dictionary shows it: "VARCHAR2", "NUMBER", "DATE", "LONG RAW" ...
const char* typeName(int16_t code);

// The family of a type as PL/SQL tells overloads apart: 1 NUMBER, 2 text, 3 DATE, 4 RAW; 0 for
// an unknown type.
int typeFamily(int16_t code);

// ---- DATE values ---------------------------------------------------------------------------

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMinDateJdn = 366;      // 1 January 4712 BC
constexpr int64_t kMaxDateJdn = 5373484;  // 31 December 9999

struct CivilDate {
  int32_t year = 1;  // negative: BC (no year 0)
  int32_t month = 1;
  int32_t day = 1;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
};

// Calendar date to Julian Day Number and back (Julian calendar before 15 October 1582).
int64_t julianDayNumber(int32_t year, int32_t month, int32_t day);
CivilDate civilFromJulianDay(int64_t jdn);
bool isValidCivilDate(int32_t year, int32_t month, int32_t day);
int64_t dateValue(const CivilDate& date);  // the stored DATE value
CivilDate civilFromDateValue(int64_t value);
bool isValidDateValue(int64_t value);

// Formats a stored DATE under a date format (YYYY, YYY, YY, Y, RR, MM, MON, MONTH, DD, DY,
// DAY, D, DDD, J, HH, HH12, HH24, MI, SS, SSSSS, AM/PM, A.M./P.M., BC/AD, quoted text,
// punctuation; MON/MONTH/DAY follow the letter case of the element). Writes at most
// capacity-1 characters and a terminator; answers the full length it needs, or -1 when the
// format is invalid.
int32_t formatDate(int64_t value, std::string_view format, char* out, size_t capacity);

// A date format read once, for formatting many values: formatDate(value, prepared, ...)
// writes exactly what formatDate(value, text, ...) writes. prepareDateFormat answers false for
// an invalid format or one with more than kMaxItems elements or 256 characters of literal text
// (then use the text form).
struct DateFormat {
  static constexpr uint16_t kMaxItems = 64;
  struct Item {
    uint8_t element = 0;
    uint8_t letterCase = 0;
    bool quoted = false;
    uint16_t textOffset = 0;
    uint16_t textLength = 0;
  };
  Item items[kMaxItems];
  uint16_t count = 0;
  char text[256] = {};
  uint16_t textUsed = 0;
};
bool prepareDateFormat(std::string_view format, DateFormat& out);
int32_t formatDate(int64_t value, const DateFormat& format, char* out, size_t capacity);

// Parses text under a date format with Oracle's rules. Fields not given take the current
// year and month, day 1, time 00:00:00. `now` is a stored DATE used for those defaults.
// Answers 0 and the value, or an Oracle code: 1830 input left after the format, 1843 month,
// 1847 day of month, 1850 hour, 1851 minute, 1852 second, 1841 year, 1861 literal does not
// match, 1839 date not valid for month, 1858 non-numeric where a number was expected,
// 1821 format not recognized, 1840 input not long enough, 1820 an element that only writes
// dates (Q, WW, W, IW, CC, SCC, YEAR, a TH or SP suffix), 1862 a number shorter than its
// element under FX (which also makes punctuation match exactly).
int32_t parseDate(std::string_view text, std::string_view format, int64_t now, int64_t& value);

// ---- NUMBER values -------------------------------------------------------------------------

// Oracle's default text form of a number: "1250.5", ".5", "-.5", "10", up to 40 significant
// characters, exponent form ("1.0E+40") for very large or small magnitudes. Writes at most
// capacity-1 characters and a terminator; answers the full length.
int32_t formatNumber(double value, char* out, size_t capacity);
int32_t formatInteger(int64_t value, char* out, size_t capacity);

// TO_CHAR of a number with a format of '9', '0', '.', ',', 'D', 'G', '$', 'S', 'MI', 'PR',
// 'B', 'V', 'FM', 'EEEE' or 'RN'. Overflow gives '#' characters as Oracle does. Answers the length,
// or -1 for an invalid format.
int32_t formatNumberWith(double value, std::string_view format, char* out, size_t capacity);
struct Decimal;
int32_t formatNumberWith(const Decimal& value, std::string_view format, char* out, size_t capacity);

// Oracle's conversion of text to NUMBER: blanks around, sign, digits, one point, exponent.
// Answers false for anything else (ORA-01722). `isInteger` tells whether the value is an
// integer that fits 64 bits (then `integer` holds it).
struct ParsedNumber {
  double real = 0;
  int64_t integer = 0;
  bool isInteger = false;
};
bool parseNumber(std::string_view text, ParsedNumber& out);

}  // namespace ociw32::sql

#endif
