// Oracle NUMBER as an exact decimal, and the forms it takes in the SQLite database.
//
// A NUMBER holds at most 20 base-100 digits: 40 significant decimal digits when its leading
// digit is the high digit of a base-100 pair (1/3 is .3333333333333333333333333333333333333333),
// 39 when it is the low one (10/3 is 3.33333333333333333333333333333333333333). Every result is
// rounded half away from zero to that, as Oracle's arithmetic rounds. Magnitudes below 1E-130
// become zero; 1E+126 and above overflow (ORA-01426).
//
// Stored (canonical) forms, one for each value, so that SQLite's own equality, GROUP BY,
// DISTINCT, joins and indexes see equal numbers as equal:
//   SQLite INTEGER  integral values below 1E+15 in magnitude;
//   SQLite REAL     other values of at most 15 significant digits: the double nearest to the
//                   decimal, read back by rounding it to 15 significant digits;
//   SQLite BLOB     all other values: the bytes of the number's text form (numberText).
// INTEGER and REAL order natively among themselves; a BLOB sorts after them in SQLite, so the
// front end orders and compares through numberOrderKey / ora_num_cmp where a BLOB may occur.
#ifndef OCIW32_SQL_DECIMAL_H
#define OCIW32_SQL_DECIMAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3_value;
struct sqlite3_context;

namespace ociw32::sql {

struct Decimal {
  static constexpr int kMaxDigits = 40;
  static constexpr int kMaxExponent = 126;                    // value < 10^126
  static constexpr int kMinExponent = -129;                   // value >= 10^-130
  static constexpr int64_t kIntegerLimit = 1000000000000000;  // 1E+15

  // value = (negative ? -1 : 1) * 0.d[0]d[1]...d[count-1] * 10^exponent; d[0] != 0 and
  // d[count-1] != 0 unless count == 0 (zero, exponent 0, not negative).
  bool negative = false;
  int32_t exponent = 0;
  int32_t count = 0;
  uint8_t d[kMaxDigits + 2] = {};

  bool isZero() const { return count == 0; }
  bool isIntegral() const { return count <= exponent || count == 0; }
};

// ---- conversions ---------------------------------------------------------------------------

Decimal decimalFromInteger(int64_t v);
// The decimal a stored REAL stands for: the double rounded to 15 significant digits. Answers
// false for NaN and infinities.
bool decimalFromReal(double v, Decimal& out);
// Oracle's text-to-NUMBER rules: blanks around, sign, digits, one point, exponent. Answers 0,
// 1722 (not a number) or 1426 (beyond the range). The value is rounded to NUMBER precision.
int32_t parseDecimal(std::string_view text, Decimal& out);

// Oracle's text form: "1250.5", ".5", "-.25", "10"; the exponent form ("1.5E+40", "1E-39")
// when the decimal exponent is 40 or more or below -38. Writes at most capacity-1 characters
// and a terminator; answers the full length (at most 80).
int32_t formatDecimal(const Decimal& v, char* out, size_t capacity);
std::string decimalText(const Decimal& v);

// The value as the nearest double, and as an integer cut toward zero (false when beyond 64
// bits).
double decimalToDouble(const Decimal& v);
bool decimalToInteger(const Decimal& v, int64_t& out);

// -1, 0 or 1.
int compareDecimal(const Decimal& a, const Decimal& b);

// ---- arithmetic ----------------------------------------------------------------------------
// Each answers 0 or an Oracle code: 1426 overflow, 1476 division by zero.

int32_t addDecimal(const Decimal& a, const Decimal& b, Decimal& out);
int32_t subtractDecimal(const Decimal& a, const Decimal& b, Decimal& out);
int32_t multiplyDecimal(const Decimal& a, const Decimal& b, Decimal& out);
int32_t divideDecimal(const Decimal& a, const Decimal& b, Decimal& out);
// Oracle's MOD: a - b * TRUNC(a / b), exactly; MOD(a, 0) is a.
int32_t modDecimal(const Decimal& a, const Decimal& b, Decimal& out);
// ROUND (half away from zero) and TRUNC to `places` digits after the point (negative: before
// it), CEIL and FLOOR.
Decimal roundDecimalPlaces(const Decimal& v, int64_t places, bool truncate);
Decimal ceilDecimal(const Decimal& v);
Decimal floorDecimal(const Decimal& v);
Decimal negateDecimal(Decimal v);

// Rounds to NUMBER(precision, scale) as a column stores it: answers 0 or 1438 when the value
// has more integer digits than precision - scale allows.
int32_t fitDecimal(const Decimal& v, int32_t precision, int32_t scale, Decimal& out);

// Oracle's internal NUMBER bytes (external type 2 / VARNUM body): answers the length (1..21).
int32_t oracleNumberBytes(const Decimal& v, uint8_t out[21]);

// ---- SQLite values -------------------------------------------------------------------------

// A stored or computed NUMBER value read back: INTEGER, REAL, or BLOB/TEXT as text. Answers
// 0, 1722 or 1426. NULL must be checked by the caller.
int32_t decimalFromValue(sqlite3_value* v, Decimal& out);
// Which of the stored forms above a value takes.
enum class StoredForm { Integer, Real, Blob };
StoredForm storedForm(const Decimal& v);
// Sets the canonical form as the function's result.
void resultDecimal(sqlite3_context* ctx, const Decimal& v);

// The canonical form written as an SQLite literal or constant expression: "12", "-3",
// "ora_n('0.1')" (SQLite's own reading of decimal text is not always the nearest double),
// "X'2E3333...'".
std::string decimalSqlLiteral(const Decimal& v);

// Registers the NUMBER functions (ora_n, ora_add, ora_sub, ora_mul, ora_div, ora_neg,
// ora_num_cmp, ora_num_order, ora_num_key, the aggregates ora_sum, ora_avg, ora_min, ora_max,
// and ora_round, ora_trunc, ora_mod, ora_abs, ora_ceil, ora_floor on exact values).
int registerNumberFunctions(struct sqlite3* db);

}  // namespace ociw32::sql

#endif
