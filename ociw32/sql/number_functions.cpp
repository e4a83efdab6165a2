// The SQL functions on NUMBER values: exact arithmetic, comparison and ordering across the
// three stored forms, the aggregates, and ROUND / TRUNC / MOD / ABS / CEIL / FLOOR. Values
// that are both small integers take a path of plain integer arithmetic; everything else goes
// through Decimal. Results are always in the canonical form (decimal.h).
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstring>

#include "decimal.h"
#include "frontend.h"

namespace ociw32::sql {

// Gives 0 or an Oracle error number. NULL lands in the default branch as 1722, so a function that
// answers NULL for NULL has to test for it before converting.
int32_t decimalFromValue(sqlite3_value* v, Decimal& out) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      out = decimalFromInteger(sqlite3_value_int64(v));
      return 0;
    case SQLITE_FLOAT:
      return decimalFromReal(sqlite3_value_double(v), out) ? 0 : 1426;
    case SQLITE_BLOB: {
      // The BLOB form holds the number's decimal text as bytes, so it is parsed like TEXT. SQLite
      // gives a null pointer for an empty BLOB, hence the fallback to "".
      const char* p = static_cast<const char*>(sqlite3_value_blob(v));
      int n = sqlite3_value_bytes(v);
      return parseDecimal(std::string_view(p != nullptr ? p : "", static_cast<size_t>(n)), out);
    }
    case SQLITE_TEXT: {
      // The text is fetched before its length, because fetching it may convert the value to UTF-8
      // and change the byte count.
      const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
      int n = sqlite3_value_bytes(v);
      return parseDecimal(std::string_view(p != nullptr ? p : "", static_cast<size_t>(n)), out);
    }
    default:
      return 1722;
  }
}

// The exponent counts digits before the decimal point, so 123 has 3 and is an Integer. 1.5 is
// Real, and so is 1e20, with one digit and exponent 21. A double gives back 15 significant digits
// unchanged; a 17-digit number would lose some, so it becomes a Blob.
StoredForm storedForm(const Decimal& v) {
  if (v.isZero() || (v.isIntegral() && v.exponent <= 15))
    return StoredForm::Integer;
  return v.count <= 15 ? StoredForm::Real : StoredForm::Blob;
}

void resultDecimal(sqlite3_context* ctx, const Decimal& v) {
  switch (storedForm(v)) {
    case StoredForm::Integer: {
      int64_t i = 0;
      decimalToInteger(v, i);
      sqlite3_result_int64(ctx, i);
      return;
    }
    case StoredForm::Real:
      sqlite3_result_double(ctx, decimalToDouble(v));
      return;
    case StoredForm::Blob: {
      char buf[96];
      int32_t n = formatDecimal(v, buf, sizeof buf);
      // The buffer is on the stack, so SQLITE_TRANSIENT is needed to make SQLite take a copy
      // before the return.
      sqlite3_result_blob(ctx, buf, n, SQLITE_TRANSIENT);
      return;
    }
  }
}

// Writes SQL text that evaluates to the same stored form resultDecimal would give. A Real goes
// through ora_n, so the conversion happens when the statement runs; a Blob is the hex of its
// decimal text, where "1.2" would be X'312E32'.
std::string decimalSqlLiteral(const Decimal& v) {
  std::string text = decimalText(v);
  switch (storedForm(v)) {
    case StoredForm::Integer:
      return text;
    case StoredForm::Real:
      return "ora_n('" + text + "')";
    case StoredForm::Blob: {
      static const char kHex[] = "0123456789ABCDEF";
      std::string out = "X'";
      for (char c : text) {
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[c & 15];
      }
      return out + "'";
    }
  }
  return text;
}

namespace {

void raiseCode(sqlite3_context* ctx, int32_t code) {
  SqlError e = makeError(code);
  sqlite3_result_error(ctx, e.text.c_str(), static_cast<int>(e.text.size()));
}

bool isNullValue(sqlite3_value* v) {
  return sqlite3_value_type(v) == SQLITE_NULL;
}

// A canonical integer: the plain-arithmetic path.
bool smallInteger(sqlite3_value* v, int64_t& out) {
  if (sqlite3_value_type(v) != SQLITE_INTEGER)
    return false;
  out = sqlite3_value_int64(v);
  // Both bounds are exclusive and symmetric, so negating an accepted value gives another accepted
  // value. fnNeg and fnUnary rely on this. The unguarded x + y in fnArith needs twice the limit to
  // fit in 64 bits.
  return out < Decimal::kIntegerLimit && out > -Decimal::kIntegerLimit;
}

// A result that has left the small range is handed to resultDecimal, which picks its form; the
// plain path may therefore compute past the limit as long as int64_t holds it.
void resultInteger(sqlite3_context* ctx, int64_t v) {
  if (v < Decimal::kIntegerLimit && v > -Decimal::kIntegerLimit) {
    sqlite3_result_int64(ctx, v);
    return;
  }
  resultDecimal(ctx, decimalFromInteger(v));
}

// Stops at the first argument that is not a number, with the error already raised. A caller that
// gets false must return without setting a result.
bool decimals(sqlite3_context* ctx, int argc, sqlite3_value** argv, Decimal* out) {
  for (int i = 0; i < argc; ++i) {
    if (int32_t rc = decimalFromValue(argv[i], out[i])) {
      raiseCode(ctx, rc);
      return false;
    }
  }
  return true;
}

void finishDecimal(sqlite3_context* ctx, int32_t rc, const Decimal& v) {
  if (rc)
    return raiseCode(ctx, rc);
  resultDecimal(ctx, v);
}

// Brings a value of any type into its canonical form: the text '42' becomes INTEGER 42. Integers
// in the small range are canonical already and pass through.
void fnN(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNullValue(argv[0]))
    return sqlite3_result_null(ctx);
  int64_t i;
  if (smallInteger(argv[0], i))
    return sqlite3_result_int64(ctx, i);
  Decimal v;
  if (!decimals(ctx, 1, argv, &v))
    return;
  resultDecimal(ctx, v);
}

// Op is 0 for add, 1 for subtract, 2 for multiply and anything else for divide. In the integer
// path `return` means an exact answer, while `break` drops to the Decimal path: 6 / 2 returns 3,
// but 7 / 2 leaves a remainder and is computed again there.
template <int Op>
void fnArith(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNullValue(argv[0]) || isNullValue(argv[1]))
    return sqlite3_result_null(ctx);
  int64_t x, y;
  if (smallInteger(argv[0], x) && smallInteger(argv[1], y)) {
    switch (Op) {
      case 0:
        return resultInteger(ctx, x + y);
      case 1:
        return resultInteger(ctx, x - y);
      case 2: {
        int64_t r;
        if (!__builtin_mul_overflow(x, y, &r))
          return resultInteger(ctx, r);
        break;
      }
      default:
        // Has to precede the remainder below, since integer division by zero is undefined in C++.
        if (y == 0)
          return raiseCode(ctx, 1476);
        // An exact quotient is no larger in magnitude than x, so it needs no range check.
        if (x % y == 0)
          return sqlite3_result_int64(ctx, x / y);
        break;
    }
  }
  Decimal v[2], r;
  if (!decimals(ctx, 2, argv, v))
    return;
  int32_t rc;
  switch (Op) {
    case 0:
      rc = addDecimal(v[0], v[1], r);
      break;
    case 1:
      rc = subtractDecimal(v[0], v[1], r);
      break;
    case 2:
      rc = multiplyDecimal(v[0], v[1], r);
      break;
    default:
      rc = divideDecimal(v[0], v[1], r);
      break;
  }
  finishDecimal(ctx, rc, r);
}

void fnNeg(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNullValue(argv[0]))
    return sqlite3_result_null(ctx);
  int64_t x;
  if (smallInteger(argv[0], x))
    return sqlite3_result_int64(ctx, -x);
  if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT)
    return sqlite3_result_double(ctx, -sqlite3_value_double(argv[0]));
  Decimal v;
  if (!decimals(ctx, 1, argv, &v))
    return;
  resultDecimal(ctx, negateDecimal(v));
}

// -1, 0, 1; answers false (and raises) when a value is not a number.
bool compareValues(sqlite3_context* ctx, sqlite3_value* a, sqlite3_value* b, int& out) {
  int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
  if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
    // Compared as int64_t whatever their size; going through double would make large neighbours
    // equal.
    int64_t x = sqlite3_value_int64(a), y = sqlite3_value_int64(b);
    out = x < y ? -1 : (x > y ? 1 : 0);
    return true;
  }
  if ((ta == SQLITE_INTEGER || ta == SQLITE_FLOAT) &&
      (tb == SQLITE_INTEGER || tb == SQLITE_FLOAT)) {
    double x = sqlite3_value_double(a), y = sqlite3_value_double(b);
    // Differing doubles settle the order. Equal ones do not: 9007199254740993 as INTEGER turns
    // into the same double as 9007199254740992.0, so ties are decided again in Decimal.
    if (x != y) {
      out = x < y ? -1 : 1;
      return true;
    }
  }
  Decimal x, y;
  int32_t rc = decimalFromValue(a, x);
  if (!rc)
    rc = decimalFromValue(b, y);
  if (rc) {
    raiseCode(ctx, rc);
    return false;
  }
  out = compareDecimal(x, y);
  return true;
}

void fnCompare(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNullValue(argv[0]) || isNullValue(argv[1]))
    return sqlite3_result_null(ctx);
  int c;
  if (compareValues(ctx, argv[0], argv[1], c))
    sqlite3_result_int(ctx, c);
}

// The first sort key of a BLOB-form value: a double strictly between the doubles of the
// nearest values of 15 significant digits below and above it, so that it falls between the
// INTEGER and REAL values around it. Values that round to the same key are put in order by
// ora_num_key.
void fnOrder(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNullValue(argv[0]))
    return sqlite3_result_null(ctx);
  int t = sqlite3_value_type(argv[0]);
  if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
    return sqlite3_result_value(ctx, argv[0]);
  Decimal v;
  if (!decimals(ctx, 1, argv, &v))
    return;
  // A number of at most 15 digits, whatever form it arrived in, has an INTEGER or REAL form, and
  // that is its key.
  if (v.count <= 15)
    return resultDecimal(ctx, v);
  // Cuts toward zero to 15 significant digits. For 123.4567890123456789 the exponent is 3, so 12
  // places remain: 123.456789012345.
  Decimal low = roundDecimalPlaces(v, 15 - static_cast<int64_t>(v.exponent), true);
  Decimal step;
  // One unit in the 15th digit, with the value's sign. For exponent 3 this is 0.1 times 10 to the
  // -11, so `high` is 123.456789012346 in the example above.
  step.count = 1;
  step.d[0] = 1;
  step.exponent = v.exponent - 14;
  step.negative = v.negative;
  Decimal high;
  addDecimal(low, step, high);
  double lo = decimalToDouble(low), hi = decimalToDouble(high), k = decimalToDouble(v);
  // For negative values `low` is the one nearer zero, so above the value.
  double below = v.negative ? hi : lo, above = v.negative ? lo : hi;
  // Converting may round the value onto a neighbour's double, which would tie it with a stored
  // REAL. It is then moved one double inward.
  if (k <= below)
    k = std::nextafter(below, above);
  if (k >= above)
    k = std::nextafter(above, below);
  sqlite3_result_double(ctx, k);
}

// A byte string whose order is the numbers' order (Oracle's own NUMBER bytes have it).
void fnKey(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNullValue(argv[0]))
    return sqlite3_result_null(ctx);
  Decimal v;
  if (!decimals(ctx, 1, argv, &v))
    return;
  // SQLite compares BLOBs byte by byte, so sorting on this result sorts the numbers. The array is
  // on the stack and has to be copied.
  uint8_t bytes[21];
  int32_t n = oracleNumberBytes(v, bytes);
  sqlite3_result_blob(ctx, bytes, n, SQLITE_TRANSIENT);
}

// ---- aggregates ------------------------------------------------------------------------------

struct SumState {
  // Set by the first value that is not NULL; without it the sum of no values is NULL rather than
  // 0.
  bool any;
  bool exact;  // the sum is held in `total`, not in `integer`
  // The first failure. Later rows are skipped once it is set, and sumFinal raises it.
  int32_t error;
  int64_t integer;
  // Counts values that are not NULL, and is the divisor of the average.
  int64_t count;
  Decimal total;
};

void sumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // SQLite hands out zeroed memory on a group's first call, and that is the starting state: an
  // integer sum of 0, no error.
  auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
  if (s == nullptr)
    return sqlite3_result_error_nomem(ctx);
  if (isNullValue(argv[0]) || s->error)
    return;
  s->any = true;
  ++s->count;
  if (!s->exact && sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
    int64_t r;
    // The sum goes to `r` first, so `integer` is still intact when the addition overflows and can
    // be carried into `total`.
    if (!__builtin_add_overflow(s->integer, sqlite3_value_int64(argv[0]), &r)) {
      s->integer = r;
      return;
    }
  }
  // The move to Decimal happens once per group and is not undone: later integers are added to
  // `total` too.
  if (!s->exact) {
    s->exact = true;
    s->total = decimalFromInteger(s->integer);
  }
  Decimal v, r;
  int32_t rc = decimalFromValue(argv[0], v);
  if (!rc)
    rc = addDecimal(s->total, v, r);
  if (rc) {
    s->error = rc;
    return;
  }
  s->total = r;
}

// A size of 0 asks for the state without creating it, so a group with no rows gives a null pointer
// and the result NULL.
template <bool Average>
void sumFinal(sqlite3_context* ctx) {
  auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
  if (s == nullptr || !s->any)
    return sqlite3_result_null(ctx);
  if (s->error)
    return raiseCode(ctx, s->error);
  if (!Average) {
    if (!s->exact)
      return resultInteger(ctx, s->integer);
    return resultDecimal(ctx, s->total);
  }
  // `any` guarantees a count of at least 1. A sum of 12 over 4 values gives 3 here; 10 over 4 goes
  // on to Decimal for 2.5.
  if (!s->exact && s->integer % s->count == 0)
    return resultInteger(ctx, s->integer / s->count);
  Decimal total = s->exact ? s->total : decimalFromInteger(s->integer), r;
  // `r` is passed by reference, so finishDecimal reads it after the division has filled it,
  // whatever order the arguments are evaluated in.
  finishDecimal(ctx, divideDecimal(total, decimalFromInteger(s->count), r), r);
}

struct BestState {
  // An owned copy, to be released with sqlite3_value_free; null until a value that is not NULL
  // arrives.
  sqlite3_value* best;
};

template <bool Max>
void bestStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* s = static_cast<BestState*>(sqlite3_aggregate_context(ctx, sizeof(BestState)));
  if (s == nullptr)
    return sqlite3_result_error_nomem(ctx);
  if (isNullValue(argv[0]))
    return;
  if (s->best != nullptr) {
    int c;
    if (!compareValues(ctx, argv[0], s->best, c))
      return;
    // `c` compares the new value with the best so far. Equal values keep the earlier one.
    if (Max ? c <= 0 : c >= 0)
      return;
    sqlite3_value_free(s->best);
  }
  // The arguments are valid during this call alone, so the value has to be duplicated to outlive
  // the row.
  s->best = sqlite3_value_dup(argv[0]);
  if (s->best == nullptr)
    sqlite3_result_error_nomem(ctx);
}

// Converts the winner to canonical form, so MAX over text numbers still gives a number. The copy
// is freed on the error path as well.
void bestFinal(sqlite3_context* ctx) {
  auto* s = static_cast<BestState*>(sqlite3_aggregate_context(ctx, 0));
  if (s == nullptr || s->best == nullptr)
    return sqlite3_result_null(ctx);
  Decimal v;
  if (int32_t rc = decimalFromValue(s->best, v)) {
    raiseCode(ctx, rc);
  } else {
    resultDecimal(ctx, v);
  }
  sqlite3_value_free(s->best);
  s->best = nullptr;
}

// ---- functions -------------------------------------------------------------------------------

bool placesArg(sqlite3_context* ctx, sqlite3_value* v, int64_t& out) {
  Decimal d;
  if (int32_t rc = decimalFromValue(v, d)) {
    raiseCode(ctx, rc);
    return false;
  }
  // A fraction in the places argument is cut off, 2.7 becoming 2. Values too large for an integer,
  // or beyond 1000 either way, are clamped by sign; that is well past the exponents a NUMBER can
  // have.
  d = roundDecimalPlaces(d, 0, true);
  if (!decimalToInteger(d, out) || out > 1000 || out < -1000)
    out = d.negative ? -1000 : 1000;
  return true;
}

template <bool Truncate>
void fnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNullValue(argv[0]) || (argc > 1 && isNullValue(argv[1])))
    return sqlite3_result_null(ctx);
  int64_t places = 0;
  if (argc > 1 && !placesArg(ctx, argv[1], places))
    return;
  int64_t i;
  // Rounding at or right of the decimal point leaves an integer as it is. Negative places do
  // change it, TRUNC(1250, -2) being 1200, and need Decimal.
  if (places >= 0 && smallInteger(argv[0], i))
    return sqlite3_result_int64(ctx, i);
  Decimal v;
  if (!decimals(ctx, 1, argv, &v))
    return;
  resultDecimal(ctx, roundDecimalPlaces(v, places, Truncate));
}

void fnMod(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNullValue(argv[0]) || isNullValue(argv[1]))
    return sqlite3_result_null(ctx);
  int64_t x, y;
  // MOD by zero gives the dividend. The C++ remainder takes the dividend's sign as Oracle's MOD
  // does: -7 and 3 give -1.
  if (smallInteger(argv[0], x) && smallInteger(argv[1], y))
    return sqlite3_result_int64(ctx, y == 0 ? x : x % y);
  Decimal v[2], r;
  if (!decimals(ctx, 2, argv, v))
    return;
  finishDecimal(ctx, modDecimal(v[0], v[1], r), r);
}

// Kind 0 is ABS, 1 is CEIL and anything else FLOOR. An integer is its own ceiling and floor, so
// the short path has work to do for ABS alone.
template <int Kind>
void fnUnary(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNullValue(argv[0]))
    return sqlite3_result_null(ctx);
  int64_t i;
  if (smallInteger(argv[0], i))
    return sqlite3_result_int64(ctx, Kind == 0 && i < 0 ? -i : i);
  Decimal v;
  if (!decimals(ctx, 1, argv, &v))
    return;
  switch (Kind) {
    case 0:
      v.negative = false;
      return resultDecimal(ctx, v);
    case 1:
      return resultDecimal(ctx, ceilDecimal(v));
    default:
      return resultDecimal(ctx, floorDecimal(v));
  }
}

// `argc` has to match what `fn` reads from argv, because SQLite picks the entry by argument count.
// ROUND and TRUNC appear twice, sharing a function that checks the count itself.
struct Entry {
  const char* name;
  int argc;
  void (*fn)(sqlite3_context*, int, sqlite3_value**);
};

const Entry kScalars[] = {
    {"ora_n", 1, fnN},
    {"ora_number", 1, fnN},
    {"ora_add", 2, fnArith<0>},
    {"ora_sub", 2, fnArith<1>},
    {"ora_mul", 2, fnArith<2>},
    {"ora_div", 2, fnArith<3>},
    {"ora_neg", 1, fnNeg},
    {"ora_num_cmp", 2, fnCompare},
    {"ora_num_order", 1, fnOrder},
    {"ora_num_key", 1, fnKey},
    {"ora_round", 1, fnRound<false>},
    {"ora_round", 2, fnRound<false>},
    {"ora_trunc", 1, fnRound<true>},
    {"ora_trunc", 2, fnRound<true>},
    {"ora_mod", 2, fnMod},
    {"ora_abs", 1, fnUnary<0>},
    {"ora_ceil", 1, fnUnary<1>},
    {"ora_floor", 1, fnUnary<2>},
};

}  // namespace

// Stops at the first failure and returns SQLite's code; functions registered before it stay
// registered. SQLITE_DETERMINISTIC promises equal results for equal arguments, so a function added
// here must not depend on outside state.
int registerNumberFunctions(sqlite3* db) {
  for (const Entry& e : kScalars) {
    int rc = sqlite3_create_function_v2(db, e.name, e.argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                        nullptr, e.fn, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
      return rc;
  }
  struct Aggregate {
    const char* name;
    void (*step)(sqlite3_context*, int, sqlite3_value**);
    void (*final)(sqlite3_context*);
  };
  // SUM and AVG share their step and differ in the final call, while MIN and MAX differ in the
  // step and share the final call.
  const Aggregate aggregates[] = {
      {"ora_sum", sumStep, sumFinal<false>},
      {"ora_avg", sumStep, sumFinal<true>},
      {"ora_min", bestStep<false>, bestFinal},
      {"ora_max", bestStep<true>, bestFinal},
  };
  for (const Aggregate& a : aggregates) {
    int rc = sqlite3_create_function_v2(db, a.name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                        nullptr, a.step, a.final, nullptr);
    if (rc != SQLITE_OK)
      return rc;
  }
  return SQLITE_OK;
}

}  // namespace ociw32::sql
