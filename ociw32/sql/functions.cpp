// The SQL functions the emitted SQLite text calls. They give SQLite Oracle's value semantics:
// '' is NULL, implicit conversions with Oracle's errors, the session's NLS_DATE_FORMAT, exact
// division, DATE arithmetic in whole seconds, case-sensitive LIKE. Errors are raised with
// their "ORA-nnnnn: text" message so the caller can map them back (errorFromMessage).
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "decimal.h"
#include "frontend.h"

namespace ociw32::sql {

// Takes the session's clock when one is set, which lets a caller fix the time, and the machine's
// local time otherwise. Either way the result is a date value in whole seconds. fnSysdate returns
// it, and parseDate gets it as the current date.
int64_t currentDate(const SessionContext& context) {
  if (context.clock)
    return context.clock();
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  CivilDate d;
  d.year = local.tm_year + 1900;
  d.month = local.tm_mon + 1;
  d.day = local.tm_mday;
  d.hour = local.tm_hour;
  d.minute = local.tm_min;
  // A C library may report second 60 for a leap second. A date value has no such second, so it is
  // held at 59.
  d.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return dateValue(d);
}

namespace {

// The user data is the pointer given to registerFunctions, so the SessionContext has to stay alive
// as long as the connection can call these functions. Changes made to it, such as a new date
// format, are seen by the next call.
SessionContext& sessionOf(sqlite3_context* ctx) {
  return *static_cast<SessionContext*>(sqlite3_user_data(ctx));
}

// Sets the call's result to the error text, which SQLite copies, so `e` may go out of scope. It
// does not stop the function: callers return straight after it, since a result set later would
// replace the error.
void raise(sqlite3_context* ctx, int32_t code) {
  SqlError e = makeError(code);
  sqlite3_result_error(ctx, e.text.c_str(), static_cast<int>(e.text.size()));
}

bool isNull(sqlite3_value* v) {
  return sqlite3_value_type(v) == SQLITE_NULL;
}

// The view points into the value's own buffer, so it holds while the SQL function runs and no
// other conversion is made of that value. Copy it into a std::string to keep it longer.
std::string_view textOf(sqlite3_value* v) {
  // The text must be asked for before the byte count. Fetching it may convert the value to UTF-8
  // text, and the count then describes the converted form.
  const unsigned char* p = sqlite3_value_text(v);
  int n = sqlite3_value_bytes(v);
  return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n))
           : std::string_view();
}

// An integer is kept apart from a double so that large whole numbers keep their digits. When
// `isInt` is set, `d` may be unset, so read the value through real() or test `isInt` first.
struct Num {
  bool isInt = false;
  int64_t i = 0;
  double d = 0;
  double real() const { return isInt ? static_cast<double>(i) : d; }
};

// A value as a number; text is converted with Oracle's rules. Answers 0 or an Oracle code.
int32_t numberOf(sqlite3_value* v, Num& out) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      out.isInt = true;
      out.i = sqlite3_value_int64(v);
      return 0;
    case SQLITE_FLOAT:
      out.isInt = false;
      out.d = sqlite3_value_double(v);
      return 0;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      Decimal exact;
      if (int32_t rc = decimalFromValue(v, exact))
        return rc;
      // Text such as '12' becomes an integer. '12.5', or a whole number too large for int64_t,
      // leaves `isInt` false and is used through `d`.
      out.isInt = exact.isIntegral() && decimalToInteger(exact, out.i);
      out.d = decimalToDouble(exact);
      return 0;
    }
    // NULL ends up here and is reported as an invalid number, so callers test for NULL before they
    // convert.
    default:
      return 1722;
  }
}

// Results computed as a double go back through Decimal, so they leave in the same form as exact
// results. A double that Decimal can't take is raised as ORA-01426.
void resultNumber(sqlite3_context* ctx, double d) {
  Decimal exact;
  if (!decimalFromReal(d, exact))
    return raise(ctx, 1426);
  resultDecimal(ctx, exact);
}

// Empty text is NULL in Oracle.
void resultText(sqlite3_context* ctx, std::string_view s) {
  if (s.empty()) {
    sqlite3_result_null(ctx);
    return;
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes. It is needed because callers pass views of local
  // strings and stack buffers that are gone once the function returns.
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// ---- conversions -------------------------------------------------------------------------

// A number's text: Oracle's form, or TO_CHAR's with a format.
void numberText(sqlite3_context* ctx, sqlite3_value* v, sqlite3_value* format) {
  Decimal exact;
  if (int32_t rc = decimalFromValue(v, exact))
    return raise(ctx, rc);
  char buf[512];
  int32_t len;
  if (format != nullptr) {
    // A NULL format gives a NULL result, while a null pointer means that the call had no format
    // argument. The two must stay distinct.
    if (isNull(format))
      return sqlite3_result_null(ctx);
    len = formatNumberWith(exact, textOf(format), buf, sizeof buf);
    if (len < 0)
      return raise(ctx, 1481);
  } else {
    len = formatDecimal(exact, buf, sizeof buf);
  }
  // The length is cut to what the buffer can hold next to its terminator, so a reported length
  // above 511 can't make the view read past `buf`.
  resultText(ctx,
             std::string_view(buf, std::min<size_t>(static_cast<size_t>(len), sizeof buf - 1)));
}

void fnNumText(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  numberText(ctx, argv[0], argc > 1 ? argv[1] : nullptr);
}

// Reads a value as a date: numbers are date values in seconds already, text is parsed with the
// session's NLS_DATE_FORMAT. On false the error has been raised, so the caller just returns.
// Callers deal with NULL first, because here it would raise ORA-00932, as a BLOB does.
bool dateOf(sqlite3_context* ctx, sqlite3_value* v, int64_t& out) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      out = sqlite3_value_int64(v);
      break;
    case SQLITE_FLOAT:
      // A fractional number is rounded to the nearest whole second, since a date value holds no
      // fraction.
      out = static_cast<int64_t>(std::llround(sqlite3_value_double(v)));
      break;
    case SQLITE_TEXT: {
      SessionContext& s = sessionOf(ctx);
      int32_t rc = parseDate(textOf(v), s.nlsDateFormat, currentDate(s), out);
      if (rc) {
        raise(ctx, rc);
        return false;
      }
      // Parsed text returns here without the range check below, which is for numbers taken over as
      // they are.
      return true;
    }
    default:
      raise(ctx, 932);
      return false;
  }
  if (!isValidDateValue(out)) {
    raise(ctx, 1841);
    return false;
  }
  return true;
}

// formatDate answers the full length of the text even when the buffer is too small. That allows a
// first try on the stack and a second one in a string of the right size.
void dateText(sqlite3_context* ctx, int64_t value, std::string_view format) {
  char buf[256];
  int32_t len = formatDate(value, format, buf, sizeof buf);
  if (len < 0)
    return raise(ctx, 1821);
  // A length equal to the buffer size is too long as well, because one byte goes to the
  // terminator. A text of 256 bytes is therefore formatted again into 257 bytes and cut back to
  // 256.
  if (static_cast<size_t>(len) >= sizeof buf) {
    std::string big(static_cast<size_t>(len) + 1, '\0');
    formatDate(value, format, big.data(), big.size());
    big.resize(static_cast<size_t>(len));
    return resultText(ctx, big);
  }
  resultText(ctx, std::string_view(buf, static_cast<size_t>(len)));
}

void fnDateText(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0]) || (argc > 1 && isNull(argv[1])))
    return sqlite3_result_null(ctx);
  int64_t d;
  if (!dateOf(ctx, argv[0], d))
    return;
  dateText(ctx, d, argc > 1 ? textOf(argv[1]) : std::string_view(sessionOf(ctx).nlsDateFormat));
}

// Writes two upper-case digits for each byte, high half first: the byte 0x1F becomes "1F". An
// empty BLOB may have a null pointer, but then the loop doesn't run and resultText gives NULL.
void hexText(sqlite3_context* ctx, sqlite3_value* v) {
  const unsigned char* p = static_cast<const unsigned char*>(sqlite3_value_blob(v));
  int n = sqlite3_value_bytes(v);
  std::string out;
  out.reserve(static_cast<size_t>(n) * 2);
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < n; ++i) {
    out += kHex[p[i] >> 4];
    out += kHex[p[i] & 15];
  }
  resultText(ctx, out);
}

// Chooses the conversion by the type the value has at run time. Text given with a format is taken
// as a number first, so '12' with a number format is formatted as 12 would be, and text that is no
// number raises an error.
void fnAnyText(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
      return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return numberText(ctx, argv[0], argc > 1 ? argv[1] : nullptr);
    case SQLITE_BLOB:
      return hexText(ctx, argv[0]);
    default:
      if (argc > 1)
        return numberText(ctx, argv[0], argv[1]);
      return resultText(ctx, textOf(argv[0]));
  }
}

void fnRawText(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  if (sqlite3_value_type(argv[0]) == SQLITE_BLOB)
    return hexText(ctx, argv[0]);
  resultText(ctx, textOf(argv[0]));
}

// Without a format, an integer is taken as a date value and passed through after a range check.
// With a format it is read as text, so 19940105 with 'YYYYMMDD' is parsed from its digits.
void fnToDate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0]) || (argc > 1 && isNull(argv[1])))
    return sqlite3_result_null(ctx);
  SessionContext& s = sessionOf(ctx);
  std::string_view format = argc > 1 ? textOf(argv[1]) : std::string_view(s.nlsDateFormat);
  int64_t value = 0;
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && argc == 1) {
    value = sqlite3_value_int64(argv[0]);
    if (!isValidDateValue(value))
      return raise(ctx, 1841);
    return sqlite3_result_int64(ctx, value);
  }
  // The text is copied so that it no longer depends on the value's buffer while it is parsed.
  std::string text(textOf(argv[0]));
  int32_t rc = parseDate(text, format, currentDate(s), value);
  if (rc)
    return raise(ctx, rc);
  sqlite3_result_int64(ctx, value);
}

void fnDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  int64_t d;
  if (!dateOf(ctx, argv[0], d))
    return;
  sqlite3_result_int64(ctx, d);
}

// A format argument matters here for text alone. Numbers, and calls without a format, go to
// decimalFromValue, so the result stays an exact decimal and isn't passed through a double.
void fnToNumber(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  Decimal exact;
  if (argc > 1 && sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
    // A format with group separators or a currency sign: drop them before converting.
    std::string t;
    for (char c : textOf(argv[0]))
      if (c != ',' && c != '$')
        t += c;
    // With ',' and '$' gone, '$1,234.50' arrives here as '1234.50'. What remains must be a number,
    // or parseDecimal's error is raised.
    if (int32_t rc = parseDecimal(t, exact))
      return raise(ctx, rc);
    return resultDecimal(ctx, exact);
  }
  if (int32_t rc = decimalFromValue(argv[0], exact))
    return raise(ctx, rc);
  resultDecimal(ctx, exact);
}

// A bind value used as a number: numbers stay, text is converted.
void fnNum(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Passing 1 as the count keeps fnToNumber from reading argv[1], which doesn't exist in a call
  // with one argument.
  fnToNumber(ctx, 1, argv);
}

// ---- arithmetic ----------------------------------------------------------------------------

bool twoNumbers(sqlite3_context* ctx, sqlite3_value** argv, Num& a, Num& b) {
  // NULL is tested before either conversion, so NULL together with text that is no number gives
  // NULL and not an error. On false the result, NULL or an error, has been set already.
  if (isNull(argv[0]) || isNull(argv[1])) {
    sqlite3_result_null(ctx);
    return false;
  }
  int32_t rc = numberOf(argv[0], a);
  if (!rc)
    rc = numberOf(argv[1], b);
  if (rc) {
    raise(ctx, rc);
    return false;
  }
  return true;
}

void fnPower(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Num a, b;
  if (!twoNumbers(ctx, argv, a, b))
    return;
  // A negative base takes whole exponents only.
  if (a.real() < 0 && std::trunc(b.real()) != b.real())
    return raise(ctx, 1428);
  // Computed in double and then turned into a decimal: base -2 with exponent 3 gives -8. Exponent
  // 0.5 has been rejected above, where std::pow would have given NaN.
  resultNumber(ctx, std::pow(a.real(), b.real()));
}

// `Kind` is chosen in kFunctions: 1 is SIGN and other values take the default branch, SQRT. A new
// function here needs its own case, or it silently becomes a square root.
template <int Kind>
void fnMath(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  Num a;
  if (int32_t rc = numberOf(argv[0], a))
    return raise(ctx, rc);
  double x = a.real();
  switch (Kind) {
    case 1:  // SIGN
      return sqlite3_result_int(ctx, x > 0 ? 1 : (x < 0 ? -1 : 0));
    default:  // SQRT
      if (x < 0)
        return raise(ctx, 1428);
      return resultNumber(ctx, std::sqrt(x));
  }
}

// Adds a number of days to a date. The days are turned into seconds and rounded, so 1/24, which no
// double holds exactly, still adds exactly 3600 seconds.
void fnDateAdd(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1]))
    return sqlite3_result_null(ctx);
  int64_t d;
  if (!dateOf(ctx, argv[0], d))
    return;
  Num n;
  if (int32_t rc = numberOf(argv[1], n))
    return raise(ctx, rc);
  // For a plain integer numberOf leaves `d` unset, so the two forms are multiplied separately.
  double seconds = n.isInt ? static_cast<double>(n.i) * 86400.0 : n.d * 86400.0;
  // Keeps llround and the addition below well inside int64_t. Anything this large is far outside
  // the range of dates, so it gets the same error as a date that is out of range.
  if (std::fabs(seconds) > 1e15)
    return raise(ctx, 1841);
  int64_t value = d + static_cast<int64_t>(std::llround(seconds));
  if (!isValidDateValue(value))
    return raise(ctx, 1841);
  sqlite3_result_int64(ctx, value);
}

void fnDateDiff(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1]))
    return sqlite3_result_null(ctx);
  int64_t a, b;
  if (!dateOf(ctx, argv[0], a) || !dateOf(ctx, argv[1], b))
    return;
  int64_t diff = a - b;
  // Whole days are returned as an integer. Otherwise the seconds are divided as decimals: a
  // difference of 43200 seconds gives exactly 0.5.
  if (diff % kSecondsPerDay == 0)
    return sqlite3_result_int64(ctx, diff / kSecondsPerDay);
  Decimal days;
  divideDecimal(decimalFromInteger(diff), decimalFromInteger(kSecondsPerDay), days);
  resultDecimal(ctx, days);
}

// TRUNC and ROUND of dates, with Oracle's format units: CC/SCC, the year (YYYY, YEAR, ...),
// the ISO year (IYYY, IYY, IY, I), Q, the month (MM, MON, MONTH, RM), WW, IW, W, the day (DDD,
// DD, J), the week's start (DAY, DY, D), HH and MI. Any other format is ORA-01898.
std::string upperFormat(std::string_view f) {
  std::string u(f);
  for (char& c : u)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
  return u;
}

// Moves a year by `n`, stepping over the missing year 0. The sum is done on a scale where 1 BC is
// 0: from -1, one year on is 0 + 1 = 1, and from 1, one year back is 0, written as -1.
int32_t yearAfter(int32_t year, int32_t n) {
  // Years BC are negative and there is no year 0.
  int32_t astro = year < 0 ? year + 1 : year;
  astro += n;
  return astro <= 0 ? astro - 1 : astro;
}

// The Monday that starts ISO year `year` (the week that holds 4 January).
int64_t isoYearStartJdn(int32_t year) {
  // 4 January 2000 was a Tuesday, so its remainder is 1 and the ISO year starts one day earlier,
  // on 3 January.
  int64_t jan4 = julianDayNumber(year, 1, 4);
  return jan4 - jan4 % 7;  // jdn % 7 is 0 on Mondays
}

// The unit of a TRUNC/ROUND format that holds day `jdn`: its first day and the next unit's
// first day; false for a format that is not a date unit of whole days.
bool dayUnit(const std::string& f, const CivilDate& c, int64_t jdn, int64_t& start, int64_t& next) {
  auto at = [](int32_t y, int32_t m, int32_t d) { return julianDayNumber(y, m, d); };
  if (f == "CC" || f == "SCC") {
    // The century sum needs years without a gap, so 1 BC counts as 0, 2 BC as -1 and so on.
    // `firstYear` is turned back into the form without a year 0.
    int32_t astro = c.year < 0 ? c.year + 1 : c.year;
    // Centuries start in years ending in 01: 1994 and 2000 both give 1901, and 2001 gives 2001.
    // Before year 1, the years 0 to -99 of this scale give -99, which is 100 BC.
    int32_t first = astro > 0 ? (astro - 1) / 100 * 100 + 1 : -((-astro) / 100 * 100) - 99;
    int32_t firstYear = first <= 0 ? first - 1 : first;
    start = at(firstYear, 1, 1);
    next = at(yearAfter(firstYear, 100), 1, 1);
    // The century from 9901 would end beyond the last year a date can have. `next` becomes the day
    // after the last valid one, so rounding up to it is refused by the range check in fnTruncDate.
    if (yearAfter(firstYear, 100) > 9999)
      next = kMaxDateJdn + 1;
  } else if (f == "YYYY" || f == "YEAR" || f == "SYEAR" || f == "YYY" || f == "YY" || f == "Y" ||
             f == "SYYYY" || f == "RRRR" || f == "RR") {
    start = at(c.year, 1, 1);
    next = c.year == 9999 ? kMaxDateJdn + 1 : at(yearAfter(c.year, 1), 1, 1);
  } else if (f == "IYYY" || f == "IYY" || f == "IY" || f == "I") {
    int32_t y = c.year;
    // The first days of January may belong to the previous ISO year and the last days of December
    // to the next. 1 January 2000 lies before the start on 3 January, so its ISO year is 1999. For
    // 9999 the next year isn't looked up.
    if (jdn < isoYearStartJdn(y))
      y = yearAfter(y, -1);
    else if (y < 9999 && jdn >= isoYearStartJdn(yearAfter(y, 1)))
      y = yearAfter(y, 1);
    start = isoYearStartJdn(y);
    next = y == 9999 ? kMaxDateJdn + 1 : isoYearStartJdn(yearAfter(y, 1));
  } else if (f == "Q") {
    // The first month of the quarter: August gives (8 - 1) / 3 * 3 + 1 = 7, by integer division.
    int32_t m = (c.month - 1) / 3 * 3 + 1;
    start = at(c.year, m, 1);
    next = m == 10 ? (c.year == 9999 ? kMaxDateJdn + 1 : at(yearAfter(c.year, 1), 1, 1))
                   : at(c.year, m + 3, 1);
  } else if (f == "MM" || f == "MON" || f == "MONTH" || f == "RM") {
    start = at(c.year, c.month, 1);
    next = c.month == 12 ? (c.year == 9999 ? kMaxDateJdn + 1 : at(yearAfter(c.year, 1), 1, 1))
                         : at(c.year, c.month + 1, 1);
  } else if (f == "WW") {
    // These weeks are counted from 1 January whatever day of the week that is. 9 January is 8 days
    // in, 8 / 7 * 7 is 7, so its week starts on 8 January.
    int64_t jan1 = at(c.year, 1, 1);
    start = jan1 + (jdn - jan1) / 7 * 7;
    next = start + 7;
  } else if (f == "IW") {
    // Here weeks start on Monday, where the remainder is 0.
    start = jdn - jdn % 7;
    next = start + 7;
  } else if (f == "W") {
    // Like WW, but counted from the first of the month, so weeks start on the 1st, 8th, 15th, 22nd
    // and 29th.
    int64_t first = at(c.year, c.month, 1);
    start = first + (jdn - first) / 7 * 7;
    next = start + 7;
  } else if (f == "D" || f == "DY" || f == "DAY") {
    // Adding 1 moves the remainder 0 from Monday to Sunday. A Sunday is its own start, and a
    // Saturday goes back 6 days.
    start = jdn - (jdn + 1) % 7;  // the Sunday before
    next = start + 7;
  } else {
    return false;
  }
  return true;
}

// One body serves TRUNC and ROUND. Units up to a day are cut off in seconds; longer ones come from
// dayUnit as a first day and a next first day, and ROUND picks one of the two. Without a format
// the unit is the day.
template <bool Round>
void fnTruncDate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0]) || (argc > 1 && isNull(argv[1])))
    return sqlite3_result_null(ctx);
  int64_t d;
  if (!dateOf(ctx, argv[0], d))
    return;
  std::string f = argc > 1 ? upperFormat(textOf(argv[1])) : "DD";
  CivilDate c = civilFromDateValue(d);
  // A date value counts seconds from Julian day 0, so the remainder is the time of day and the
  // quotient is the Julian day number.
  int64_t dayStart = d - (d % kSecondsPerDay);
  int64_t jdn = d / kSecondsPerDay;
  int64_t result;
  int64_t start = 0, next = 0;
  if (f == "DD" || f == "DDD" || f == "J") {
    // Noon is the half: 12:00:00 rounds to the next day and 11:59:59 to the same one.
    result = dayStart + (Round && d - dayStart >= 43200 ? kSecondsPerDay : 0);
  } else if (f == "HH" || f == "HH24" || f == "HH12") {
    result = d - (d % 3600) + (Round && d % 3600 >= 1800 ? 3600 : 0);
  } else if (f == "MI") {
    result = d - (d % 60) + (Round && d % 60 >= 30 ? 60 : 0);
  } else if (dayUnit(f, c, jdn, start, next)) {
    // The unit's first day at midnight. This is the answer for TRUNC, and for ROUND when `up`
    // turns out false.
    result = start * kSecondsPerDay;
    if (Round) {
      // Where each unit rounds up: the year on 1 July, the century in its 51st year, the
      // quarter on the 16th of its second month, the month on the 16th, the weeks halfway.
      bool up;
      if (f == "CC" || f == "SCC") {
        // Both years are put on the scale without a gap before they are subtracted. In the century
        // from 1901, 1950 is 49 years in and rounds down, while 1951 is 50 years in and rounds up
        // to 2001.
        CivilDate first = civilFromJulianDay(start);
        int32_t fromStart =
            (c.year < 0 ? c.year + 1 : c.year) - (first.year < 0 ? first.year + 1 : first.year);
        up = fromStart >= 50;
      } else if (f == "Q") {
        // The place of the month in its quarter, 0 to 2. In the first quarter, 15 February rounds
        // down and 16 February and the whole of March round up.
        int32_t inQuarter = (c.month - 1) % 3;
        up = inQuarter == 2 || (inQuarter == 1 && c.day >= 16);
      } else if (f == "MM" || f == "MON" || f == "MONTH" || f == "RM") {
        up = c.day >= 16;
      } else if (f == "IYYY" || f == "IYY" || f == "IY" || f == "I") {
        // An ISO year has whole weeks, 52 or 53 of them, so its middle is taken from its length in
        // seconds: 182 days into a year of 364.
        up = d - result >= (next - start) * kSecondsPerDay / 2;
      } else if (next - start == 7) {
        // The units of seven days are WW, IW, W and the day-of-week formats. Half is three and a
        // half days, so a week from Monday rounds up from Thursday noon.
        up = d - result >= kSecondsPerDay * 7 / 2;
      } else {
        // What is left are the calendar year formats. A new unit added to dayUnit needs its own
        // test above, or it would be rounded as a year.
        up = c.month >= 7;
      }
      if (up)
        result = next * kSecondsPerDay;
    }
  } else {
    return raise(ctx, 1898);
  }
  // Rounding up near the end of the calendar can pass the last valid date, as with 31 December
  // 9999 at noon or later.
  if (!isValidDateValue(result))
    return raise(ctx, 1841);
  sqlite3_result_int64(ctx, result);
}

bool isLastDay(const CivilDate& c) {
  return !isValidCivilDate(c.year, c.month, c.day + 1);
}

// Counts down from 31 to the first day the calendar accepts. It stops at 28 without testing it,
// since no month is shorter.
int32_t lastDayOf(int32_t year, int32_t month) {
  int32_t d = 31;
  while (d > 28 && !isValidCivilDate(year, month, d))
    --d;
  return d;
}

// Adds whole months, dropping a fraction towards zero, and keeps the time of day. The date becomes
// a running month number, the months are added, and year and month are taken out of it again.
void fnAddMonths(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1]))
    return sqlite3_result_null(ctx);
  int64_t d;
  if (!dateOf(ctx, argv[0], d))
    return;
  Num n;
  if (int32_t rc = numberOf(argv[1], n))
    return raise(ctx, rc);
  double months = std::trunc(n.real());
  // The whole range from 4712 BC to 9999 is under 180000 months, so a larger shift can't end in a
  // valid year. The check also keeps the conversion to an integer within range.
  if (std::fabs(months) > 200000)
    return raise(ctx, 1841);
  CivilDate c = civilFromDateValue(d);
  int64_t astro = c.year < 0 ? c.year + 1 : c.year;
  int64_t index = astro * 12 + (c.month - 1) + static_cast<int64_t>(months);
  // Division rounded down, which C++ doesn't do for negative numbers. For index -1 it gives y = -1
  // and m = 12, that is December of 2 BC; plain division would give year 0 and a month of 0.
  int64_t y = index >= 0 ? index / 12 : -((-index + 11) / 12);
  int32_t m = static_cast<int32_t>(index - y * 12) + 1;
  int32_t year = static_cast<int32_t>(y <= 0 ? y - 1 : y);
  if (year < -4712 || year > 9999)
    return raise(ctx, 1841);
  int32_t last = lastDayOf(year, m);
  CivilDate r = c;
  r.year = year;
  r.month = m;
  // A month's last day goes to a month's last day: 28 February 1995 plus one month is 31 March. A
  // day the target month lacks becomes its last, so 31 January 1995 plus one month is 28 February.
  r.day = isLastDay(c) || c.day > last ? last : c.day;
  sqlite3_result_int64(ctx, dateValue(r));
}

// ROWIDs as Oracle 7 writes them: block.row.file in hexadecimal, BBBBBBBB.RRRR.FFFF. The
// stand-in's row number gives the block (its high bits) and the row (its low 16), as the
// cursor area's rid does, in file 1; the text orders as the row numbers do.
void fnRowidText(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  // A value that isn't a row number is returned as its text, unchanged.
  if (sqlite3_value_type(argv[0]) != SQLITE_INTEGER)
    return resultText(ctx, textOf(argv[0]));
  uint64_t r = static_cast<uint64_t>(sqlite3_value_int64(argv[0]));
  char buf[32];
  // Row number 65537 gives block 1 and row 1: 00000001.0001.0001. The fixed widths with leading
  // zeros are what make the text sort like the numbers.
  std::snprintf(buf, sizeof buf, "%08X.%04X.%04X", static_cast<unsigned>((r >> 16) & 0xFFFFFFFFu),
                static_cast<unsigned>(r & 0xFFFFu), 1u);
  resultText(ctx, buf);
}

// CHARTOROWID: text in the ROWID form, upper-cased; anything else ORA-01410.
void fnCharToRowid(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  std::string t(textOf(argv[0]));
  // 8, 4 and 4 digits with two dots make 18 characters. Blanks at either end are not accepted.
  bool ok = t.size() == 18 && t[8] == '.' && t[13] == '.';
  for (size_t i = 0; ok && i < t.size(); ++i) {
    if (i == 8 || i == 13)
      continue;
    char& c = t[i];
    if (c >= 'a' && c <= 'f')
      c = static_cast<char>(c - 32);
    ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
  }
  if (!ok)
    return raise(ctx, 1410);
  resultText(ctx, t);
}

// Replaces just the day, so the time of day is kept.
void fnLastDay(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  int64_t d;
  if (!dateOf(ctx, argv[0], d))
    return;
  CivilDate c = civilFromDateValue(d);
  c.day = lastDayOf(c.year, c.month);
  sqlite3_result_int64(ctx, dateValue(c));
}

// Counts whole months from the years and months, then adds the difference in days as a part of a
// 31-day month. The result is negative when the first date is the earlier one by enough.
void fnMonthsBetween(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1]))
    return sqlite3_result_null(ctx);
  int64_t a, b;
  if (!dateOf(ctx, argv[0], a) || !dateOf(ctx, argv[1], b))
    return;
  CivilDate x = civilFromDateValue(a), y = civilFromDateValue(b);
  auto astro = [](int32_t year) { return static_cast<int64_t>(year < 0 ? year + 1 : year); };
  int64_t months = (astro(x.year) - astro(y.year)) * 12 + (x.month - y.month);
  // The same day of the month, or the last day in both, gives a whole number, and the time of day
  // is ignored. 28 February 1995 against 31 January 1995 is exactly 1.
  if (x.day == y.day || (isLastDay(x) && isLastDay(y)))
    return sqlite3_result_int64(ctx, months);
  // The time of day counts as a part of the day. 15 March against 1 January of the same year is 2
  // + 14 / 31, about 2.45; 1 March against 15 January is 2 - 14 / 31.
  double fx = x.day + (a % kSecondsPerDay) / 86400.0;
  double fy = y.day + (b % kSecondsPerDay) / 86400.0;
  resultNumber(ctx, static_cast<double>(months) + (fx - fy) / 31.0);
}

// ---- text ----------------------------------------------------------------------------------

// Oracle LIKE: case-sensitive, % any run, _ one character, an optional escape character.
bool likeMatch(std::string_view s, std::string_view p, int escape) {
  // The match walks both strings once and remembers just the latest % and the text position tried
  // for it. Going back to the latest % is enough: an earlier one taking more text can't make a
  // match possible that the later one couldn't. The comparison is byte by byte.
  size_t si = 0, pi = 0;
  size_t starP = std::string_view::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size()) {
      char c = p[pi];
      // The escaped character is compared as itself and both pattern bytes are used up. If it
      // differs, control drops to the step back below and the escape is not tried as a plain
      // character.
      if (escape >= 0 && static_cast<unsigned char>(c) == escape && pi + 1 < p.size()) {
        if (s[si] == p[pi + 1]) {
          ++si;
          pi += 2;
          continue;
        }
      } else if (c == '%') {
        // The % takes no text at first. `starP` and `starS` record where to resume when the rest
        // of the pattern doesn't fit.
        starP = pi++;
        starS = si;
        continue;
      } else if (c == '_' || c == s[si]) {
        ++si;
        ++pi;
        continue;
      }
    }
    if (starP == std::string_view::npos)
      return false;
    // The latest % takes one more byte and the rest is tried again. For 'abcab' LIKE '%ab' the
    // first 'ab' ends too early, so the start moves through 1 and 2 to 3, where the match reaches
    // the end of both strings.
    pi = starP + 1;
    si = ++starS;
  }
  // With the text used up, the remaining pattern can match just the empty string, so it may hold
  // nothing but %.
  while (pi < p.size() && p[pi] == '%')
    ++pi;
  return pi == p.size();
}

void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (isNull(argv[i]))
      return sqlite3_result_null(ctx);
  int escape = -1;
  if (argc > 2) {
    std::string_view e = textOf(argv[2]);
    // The escape has to be exactly one byte. An empty one is refused as well.
    if (e.size() != 1)
      return raise(ctx, 1425);
    escape = static_cast<unsigned char>(e[0]);
  }
  std::string_view s = textOf(argv[0]);
  std::string value(s);  // textOf of the next argument may move the first one's buffer
  std::string pattern(textOf(argv[1]));
  if (escape >= 0) {
    // The escape character must be followed by %, _ or itself.
    for (size_t i = 0; i < pattern.size(); ++i) {
      if (static_cast<unsigned char>(pattern[i]) == escape) {
        if (i + 1 >= pattern.size())
          return raise(ctx, 1424);
        char n = pattern[i + 1];
        if (n != '%' && n != '_' && static_cast<unsigned char>(n) != escape)
          return raise(ctx, 1424);
        // Skips the escaped character. Otherwise, in a doubled escape, the second one would be
        // taken for the start of another pair.
        ++i;
      }
    }
  }
  sqlite3_result_int(ctx, likeMatch(value, pattern, escape) ? 1 : 0);
}

// The text of a value as the text functions see it. NULL becomes an empty string, so callers for
// which NULL matters test for it before. A BLOB gives its bytes, which is right for long numbers,
// since those are held as a BLOB of their text.
std::string textValue(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
      char buf[64];
      int32_t n = sqlite3_value_type(v) == SQLITE_INTEGER
                      ? formatInteger(sqlite3_value_int64(v), buf, sizeof buf)
                      : formatNumber(sqlite3_value_double(v), buf, sizeof buf);
      return std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
    }
    default:
      return std::string(textOf(v));
  }
}

// NULL operands add nothing, so 'a' || NULL is 'a'. If nothing was added, resultText turns the
// empty string into NULL.
void fnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  std::string out;
  for (int i = 0; i < argc; ++i)
    out += textValue(argv[i]);
  resultText(ctx, out);
}

// Reads a position, count or length, cutting a fraction towards zero: 2.9 is 2 and -2.9 is -2.
// When the value isn't a number, `ok` is false and the caller raises the error.
int64_t integerArg(sqlite3_value* v, bool& ok) {
  Num n;
  ok = numberOf(v, n) == 0;
  if (!ok)
    return 0;
  double d = std::trunc(n.real());
  // Values are limited to a million million either way. That is beyond the length of a string
  // here, and it lets callers add and subtract lengths without overflow.
  if (d > 1e12)
    return static_cast<int64_t>(1e12);
  if (d < -1e12)
    return static_cast<int64_t>(-1e12);
  return n.isInt ? n.i : static_cast<int64_t>(d);
}

// Positions and lengths are in bytes and start at 1; a negative position counts from the end. For
// 'ABCDEF', -3, 2 the start is 6 - 3 = 3 and the result 'DE'. A range that holds no text gives
// NULL.
void fnSubstr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (isNull(argv[i]))
      return sqlite3_result_null(ctx);
  std::string s = textValue(argv[0]);
  bool ok;
  int64_t pos = integerArg(argv[1], ok);
  if (!ok)
    return raise(ctx, 1722);
  int64_t len = static_cast<int64_t>(s.size());
  int64_t count = len;
  if (argc > 2) {
    count = integerArg(argv[2], ok);
    if (!ok)
      return raise(ctx, 1722);
    if (count < 1)
      return sqlite3_result_null(ctx);
  }
  int64_t start;
  // Position 0 is treated as 1.
  if (pos == 0)
    pos = 1;
  if (pos > 0) {
    start = pos - 1;
  } else {
    start = len + pos;
    if (start < 0)
      return sqlite3_result_null(ctx);
  }
  if (start >= len)
    return sqlite3_result_null(ctx);
  // A count reaching past the end is cut to what is left. Without a third argument the count is
  // the whole length, so this gives the rest of the text.
  int64_t n = std::min(count, len - start);
  resultText(ctx, std::string_view(s).substr(static_cast<size_t>(start), static_cast<size_t>(n)));
}

// Returns the position, from 1, of the nth occurrence, or 0 when there is none. Whatever the
// direction of the search, the position is counted from the start of the text.
void fnInstr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (isNull(argv[i]))
      return sqlite3_result_null(ctx);
  std::string s = textValue(argv[0]);
  std::string t = textValue(argv[1]);
  bool ok = true;
  int64_t pos = argc > 2 ? integerArg(argv[2], ok) : 1;
  if (!ok)
    return raise(ctx, 1722);
  int64_t nth = argc > 3 ? integerArg(argv[3], ok) : 1;
  if (!ok)
    return raise(ctx, 1722);
  if (nth < 1)
    return raise(ctx, 1428);
  int64_t len = static_cast<int64_t>(s.size());
  if (pos == 0 || t.empty())
    return sqlite3_result_int(ctx, 0);
  if (pos > 0) {
    size_t at = static_cast<size_t>(pos - 1);
    for (int64_t k = 0; at <= s.size(); ++k) {
      size_t f = s.find(t, at);
      if (f == std::string::npos)
        break;
      if (k + 1 == nth)
        return sqlite3_result_int64(ctx, static_cast<int64_t>(f) + 1);
      // The search goes on one byte after the start of the last match, so matches may overlap: in
      // 'aaa' the second 'aa' is at 2.
      at = f + 1;
    }
    return sqlite3_result_int(ctx, 0);
  }
  int64_t from = len + pos;  // last start position allowed, 0-based
  int64_t k = 0;
  // Searches backwards, comparing at each start position. In 'banana' with 'an' and position -1,
  // `from` is 5, but a match can start at 4 at the latest; the one at index 3 is found and 4
  // returned. If the searched text is the longer one, the loop doesn't run.
  for (int64_t i = std::min<int64_t>(from, len - static_cast<int64_t>(t.size())); i >= 0; --i) {
    if (s.compare(static_cast<size_t>(i), t.size(), t) == 0 && ++k == nth)
      return sqlite3_result_int64(ctx, i + 1);
  }
  sqlite3_result_int(ctx, 0);
}

// The length in bytes of the value's text, so a number is measured as it would be displayed. Empty
// text has the length NULL, not 0.
void fnLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  std::string s = textValue(argv[0]);
  if (s.empty())
    return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, static_cast<int64_t>(s.size()));
}

// The second argument is a set of characters, not a word: LTRIM('xyxabc', 'xy') removes x and y in
// whatever order and gives 'abc'. If nothing remains, the result is NULL.
template <bool Left>
void fnTrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (isNull(argv[i]))
      return sqlite3_result_null(ctx);
  std::string s = textValue(argv[0]);
  std::string set = argc > 1 ? textValue(argv[1]) : " ";
  if (Left) {
    size_t b = s.find_first_not_of(set);
    return resultText(ctx, b == std::string::npos ? "" : std::string_view(s).substr(b));
  }
  size_t e = s.find_last_not_of(set);
  resultText(ctx, e == std::string::npos ? "" : std::string_view(s).substr(0, e + 1));
}

template <bool Left>
void fnPad(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (isNull(argv[i]))
      return sqlite3_result_null(ctx);
  std::string s = textValue(argv[0]);
  bool ok;
  int64_t n = integerArg(argv[1], ok);
  if (!ok)
    return raise(ctx, 1722);
  if (n < 1)
    return sqlite3_result_null(ctx);
  // A greater length is quietly reduced to 4000, not refused.
  if (n > 4000)
    n = 4000;
  std::string pad = argc > 2 ? textValue(argv[2]) : " ";
  size_t want = static_cast<size_t>(n);
  // Text that is long enough is cut from the right by both functions, so LPAD('abcde', 3) is
  // 'abc'.
  if (s.size() >= want)
    return resultText(ctx, std::string_view(s).substr(0, want));
  std::string fill;
  while (fill.size() < want - s.size())
    fill += pad;
  // The last repeat of the padding may be a part of it: LPAD('7', 5, 'abc') needs 4 bytes, cuts
  // 'abcabc' to 'abca' and gives 'abca7'.
  fill.resize(want - s.size());
  resultText(ctx, Left ? fill + s : s + fill);
}

// A missing or NULL replacement is an empty string, so the occurrences are removed. A NULL search
// text leaves the text unchanged.
void fnReplace(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  std::string s = textValue(argv[0]);
  std::string from = textValue(argv[1]);
  std::string to = argc > 2 ? textValue(argv[2]) : "";
  // An empty search text would be found at `at` again and again without moving on, so the loop
  // below relies on this return.
  if (from.empty())
    return resultText(ctx, s);
  std::string out;
  size_t at = 0;
  for (;;) {
    size_t f = s.find(from, at);
    if (f == std::string::npos)
      break;
    out.append(s, at, f - at);
    out += to;
    // The search resumes after the replaced piece, and inserted text is not searched again:
    // REPLACE('aaa', 'aa', 'a') is 'aa'.
    at = f + from.size();
  }
  out.append(s, at, std::string::npos);
  resultText(ctx, out);
}

// Raises the first letter of each word and lowers the rest. A word is a run of ASCII letters and
// digits.
void fnInitcap(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  std::string s = textValue(argv[0]);
  bool start = true;
  for (char& c : s) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum) {
      if (start && c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 32);
      if (!start && c >= 'A' && c <= 'Z')
        c = static_cast<char>(c + 32);
    }
    // Any other character ends the word, while a digit continues it: "o'neil 3rd" becomes "O'Neil
    // 3rd".
    start = !alnum;
  }
  resultText(ctx, s);
}

void fnChr(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  bool ok;
  int64_t n = integerArg(argv[0], ok);
  if (!ok)
    return raise(ctx, 1722);
  // The low eight bits count, so 321 gives the same character as 65, 'A'.
  char c = static_cast<char>(n & 0xFF);
  sqlite3_result_text(ctx, &c, 1, SQLITE_TRANSIENT);
}

void fnAscii(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  std::string s = textValue(argv[0]);
  if (s.empty())
    return sqlite3_result_null(ctx);
  // The cast keeps bytes above 127 positive, so they give 128 to 255 on platforms where char is
  // signed.
  sqlite3_result_int(ctx, static_cast<unsigned char>(s[0]));
}

// Goes through the arguments keeping the index of the best one so far. A single NULL makes the
// result NULL. `Greatest` turns the comparison round for LEAST.
template <bool Greatest>
void fnGreatest(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  int best = 0;
  for (int i = 0; i < argc; ++i)
    if (isNull(argv[i]))
      return sqlite3_result_null(ctx);
  for (int i = 1; i < argc; ++i) {
    int ta = sqlite3_value_type(argv[best]), tb = sqlite3_value_type(argv[i]);
    int cmp;
    auto numeric = [](int t) { return t == SQLITE_INTEGER || t == SQLITE_FLOAT; };
    Decimal x, y;
    if (numeric(ta) && numeric(tb)) {
      double a = sqlite3_value_double(argv[best]), b = sqlite3_value_double(argv[i]);
      cmp = a < b ? -1 : (a > b ? 1 : 0);
    } else if ((numeric(ta) || ta == SQLITE_BLOB) && (numeric(tb) || tb == SQLITE_BLOB) &&
               decimalFromValue(argv[best], x) == 0 && decimalFromValue(argv[i], y) == 0) {
      // A NUMBER of more than 15 digits is a BLOB of its text.
      cmp = compareDecimal(x, y);
    } else {
      // Other mixtures are compared as text, byte by byte, so '9' is greater than '10'. A BLOB
      // that isn't a number comes here too.
      std::string a = textValue(argv[best]), b = textValue(argv[i]);
      cmp = a.compare(b);
    }
    // A tie keeps the earlier argument.
    if (Greatest ? cmp < 0 : cmp > 0)
      best = i;
  }
  // Returns the argument itself, so its type is kept even when it was compared as text.
  sqlite3_result_value(ctx, argv[best]);
}

// Registered as not deterministic, so SQLite doesn't treat the call as a constant.
void fnSysdate(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_int64(ctx, currentDate(sessionOf(ctx)));
}

void fnUser(sqlite3_context* ctx, int, sqlite3_value**) {
  resultText(ctx, sessionOf(ctx).user);
}

void fnUid(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_int64(ctx, sessionOf(ctx).userId);
}

// The smaller of two row limits, where a negative one means no limit, as in SQLite's LIMIT: -1 and
// 10 give 10. If both are negative, the result is negative and there is still no limit.
void fnLimitMin(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t a = sqlite3_value_int64(argv[0]), b = sqlite3_value_int64(argv[1]);
  if (a < 0)
    return sqlite3_result_int64(ctx, b);
  if (b < 0)
    return sqlite3_result_int64(ctx, a);
  sqlite3_result_int64(ctx, std::min(a, b));
}

// ---- dates, texts, numbers and values: the less common functions ---------------------------

std::string upperText(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
  return out;
}

// NEXT_DAY(date, day name): the first later date on that day of the week, same time of day.
void fnNextDay(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1]))
    return sqlite3_result_null(ctx);
  int64_t d;
  if (!dateOf(ctx, argv[0], d))
    return;
  // The order must stay Monday to Sunday, because the index is compared with the Julian day's
  // remainder.
  static const char* const kDays[] = {"MONDAY", "TUESDAY",  "WEDNESDAY", "THURSDAY",
                                      "FRIDAY", "SATURDAY", "SUNDAY"};
  std::string name = upperText(textValue(argv[1]));
  // A name from a fixed-width column has blanks after it, which are dropped before the comparison.
  while (!name.empty() && name.back() == ' ')
    name.pop_back();
  int wanted = -1;
  for (int i = 0; i < 7 && wanted < 0; ++i) {
    std::string_view full = kDays[i];
    // Three letters or more from the start of a name are enough, so 'THU' and 'THURS' match, but
    // 'TH' and 'MONDAYS' don't.
    if (name == full || (name.size() >= 3 && full.substr(0, name.size()) == name))
      wanted = i;
  }
  if (wanted < 0)
    return raise(ctx, 1846);
  int64_t jdn = d / kSecondsPerDay;
  // From a Wednesday (2) to a Monday (0) this is (0 - 2 + 7) % 7 = 5. Adding 7 keeps the left side
  // from being negative.
  int64_t ahead = (wanted - jdn % 7 + 7) % 7;  // jdn % 7 is 0 on Mondays
  // The result has to be later than the given date, so the same day of the week means a week
  // ahead.
  if (ahead == 0)
    ahead = 7;
  int64_t value = d + ahead * kSecondsPerDay;
  if (!isValidDateValue(value))
    return raise(ctx, 1841);
  sqlite3_result_int64(ctx, value);
}

// NEW_TIME(date, zone, zone): the date in the second zone, of North American zones and GMT.
bool zoneOffset(std::string_view zone, int32_t& minutes) {
  struct Zone {
    const char* name;
    int32_t minutes;
  };
  static const Zone kZones[] = {
      {"AST", -240}, {"ADT", -180}, {"BST", -660}, {"BDT", -600}, {"CST", -360}, {"CDT", -300},
      {"EST", -300}, {"EDT", -240}, {"GMT", 0},    {"HST", -600}, {"HDT", -540}, {"MST", -420},
      {"MDT", -360}, {"NST", -210}, {"PST", -480}, {"PDT", -420}, {"YST", -540}, {"YDT", -480},
  };
  // Case doesn't matter, but the name must match in full. On false `minutes` is left as it was.
  std::string z = upperText(zone);
  for (const Zone& k : kZones) {
    if (z == k.name) {
      minutes = k.minutes;
      return true;
    }
  }
  return false;
}

void fnNewTime(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i = 0; i < 3; ++i)
    if (isNull(argv[i]))
      return sqlite3_result_null(ctx);
  int64_t d;
  if (!dateOf(ctx, argv[0], d))
    return;
  int32_t from, to;
  if (!zoneOffset(textValue(argv[1]), from) || !zoneOffset(textValue(argv[2]), to))
    return raise(ctx, 1857);
  // The offsets are minutes from GMT, and the factor 60 makes them seconds. From EST to PST the
  // difference is -480 + 300 = -180 minutes, so noon becomes 09:00.
  int64_t value = d + static_cast<int64_t>(to - from) * 60;
  if (!isValidDateValue(value))
    return raise(ctx, 1841);
  sqlite3_result_int64(ctx, value);
}

// TRANSLATE(text, from, to): each character of `from` becomes the one at its place in `to`,
// or goes when `to` is shorter.
void fnTranslate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i = 0; i < 3; ++i)
    if (isNull(argv[i]))
      return sqlite3_result_null(ctx);
  std::string s = textValue(argv[0]), from = textValue(argv[1]), to = textValue(argv[2]);
  // One entry for each byte value. An int is used so that the two negative marks stay apart from
  // the bytes 0 to 255.
  int map[256];
  for (int& m : map)
    m = -1;  // unchanged
  for (size_t i = 0; i < from.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(from[i]);
    if (map[c] != -1)
      continue;                                                       // the first place counts
    // TRANSLATE('banana', 'an', 'o') maps a to o and marks n as removed, which gives 'booo'.
    map[c] = i < to.size() ? static_cast<unsigned char>(to[i]) : -2;  // -2: removed
  }
  std::string out;
  for (char ch : s) {
    int m = map[static_cast<unsigned char>(ch)];
    if (m == -1)
      out += ch;
    else if (m >= 0)
      out += static_cast<char>(m);
  }
  resultText(ctx, out);
}

// SOUNDEX: the first letter, then the codes of the consonants that follow, a code repeated
// by neighbours (also across H and W) kept once, vowels dropped; four characters.
void fnSoundex(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  std::string s = upperText(textValue(argv[0]));
  static const char kCodes[] = "01230120022455012623010202";  // A..Z
  std::string out;
  char last = 0;
  for (char c : s) {
    if (c < 'A' || c > 'Z')
      continue;
    char code = kCodes[c - 'A'];
    // The first letter is kept as a letter, but its code is remembered, so a neighbour with the
    // same code is dropped: in 'Pfister' the f goes and the result is P236.
    if (out.empty()) {
      out += c;
      last = code;
      continue;
    }
    // H and W leave `last` alone, so equal codes on both sides of them still count once. In
    // 'Ashcraft' the c repeats the code of the s, giving A261.
    if (c == 'H' || c == 'W')
      continue;
    // A vowel clears `last`, so the same code after it is written again.
    if (code == '0') {
      last = 0;
      continue;
    }
    if (code != last)
      out += code;
    last = code;
    if (out.size() == 4)
      break;
  }
  if (out.empty())
    return sqlite3_result_null(ctx);
  // Short results are filled with zeros: 'Lee' gives L000.
  out.resize(4, '0');
  resultText(ctx, out);
}

// The bytes of a value as Oracle stores it: NUMBER in base 100 with its exponent byte, DATE in
// seven bytes (type 12, a column's) or eight (type 13, a computed date), texts and RAW as they
// are.
bool internalBytes(sqlite3_context* ctx, sqlite3_value* v, int type, std::string& out) {
  out.clear();
  // `type` is the internal type number the call passes, and it decides how the value is read. On
  // false an error has been raised, and the caller returns.
  if (type == 2) {
    Decimal exact;
    if (int32_t rc = decimalFromValue(v, exact)) {
      raise(ctx, rc);
      return false;
    }
    uint8_t number[21];
    int32_t n = oracleNumberBytes(exact, number);
    out.assign(reinterpret_cast<const char*>(number), static_cast<size_t>(n));
    return true;
  }
  if (type == 12 || type == 13) {
    int64_t d;
    if (!dateOf(ctx, v, d))
      return false;
    CivilDate c = civilFromDateValue(d);
    if (type == 12) {
      // Century and year of century are stored with 100 added, or subtracted from 100 for years
      // BC. 1994 gives 119 and 194; 4712 BC gives 53 and 88.
      int32_t year = c.year < 0 ? -c.year : c.year;
      int32_t century = year / 100, rest = year % 100;
      out += static_cast<char>(c.year < 0 ? 100 - century : 100 + century);
      out += static_cast<char>(c.year < 0 ? 100 - rest : 100 + rest);
      out += static_cast<char>(c.month);
      out += static_cast<char>(c.day);
      // Hour, minute and second are stored one higher in the seven-byte form, so midnight is
      // 1,1,1. The eight-byte form below stores them unchanged.
      out += static_cast<char>(c.hour + 1);
      out += static_cast<char>(c.minute + 1);
      out += static_cast<char>(c.second + 1);
    } else {
      // The year goes in as two bytes, low byte first: 1994 is 202,7. A zero byte at the end
      // brings the length to eight.
      uint16_t year = static_cast<uint16_t>(c.year);
      out += static_cast<char>(year & 0xFF);
      out += static_cast<char>(year >> 8);
      out += static_cast<char>(c.month);
      out += static_cast<char>(c.day);
      out += static_cast<char>(c.hour);
      out += static_cast<char>(c.minute);
      out += static_cast<char>(c.second);
      out += '\0';
    }
    return true;
  }
  if (sqlite3_value_type(v) == SQLITE_BLOB) {
    const char* p = static_cast<const char*>(sqlite3_value_blob(v));
    // The pointer of an empty BLOB may be null, so an empty literal takes its place.
    out.assign(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v)));
    return true;
  }
  out = textValue(v);
  return true;
}

// VSIZE(value, internal type): the number of bytes it is stored in.
void fnVsize(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  std::string bytes;
  if (!internalBytes(ctx, argv[0], sqlite3_value_int(argv[1]), bytes))
    return;
  sqlite3_result_int64(ctx, static_cast<int64_t>(bytes.size()));
}

// DUMP(value, internal type[, format[, start[, length]]]): "Typ=2 Len=2: 193,2". The format
// is 8 (octal), 10 (decimal), 16 (hexadecimal) or 17 (characters).
void fnDump(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // NULL is shown as the word NULL; the result itself is not NULL.
  if (isNull(argv[0]))
    return resultText(ctx, "NULL");
  int type = sqlite3_value_int(argv[1]);
  bool ok = true;
  int64_t format = argc > 2 && !isNull(argv[2]) ? integerArg(argv[2], ok) : 10;
  if (!ok)
    return raise(ctx, 1722);
  std::string bytes;
  if (!internalBytes(ctx, argv[0], type, bytes))
    return;
  int64_t len = static_cast<int64_t>(bytes.size());
  int64_t start = argc > 3 && !isNull(argv[3]) ? integerArg(argv[3], ok) : 1;
  if (!ok)
    return raise(ctx, 1722);
  int64_t count = argc > 4 && !isNull(argv[4]) ? integerArg(argv[4], ok) : len;
  if (!ok)
    return raise(ctx, 1722);
  if (start == 0)
    start = 1;
  // The start counts from 1, or from the end when negative: with 7 bytes, -2 starts at index 5. A
  // start before the first byte becomes the first. One past the end leaves the loop without a
  // turn, so just the type and length are shown.
  int64_t from = start > 0 ? start - 1 : len + start;
  if (from < 0)
    from = 0;
  // A length of 0 or less means up to the end.
  int64_t to = count <= 0 ? len : std::min(len, from + count);
  std::string out = "Typ=" + std::to_string(type) + " Len=" + std::to_string(len) + ": ";
  // The remainder lets formats with 1000 added work like the plain ones, so 1016 is hexadecimal.
  // Unknown formats are shown in decimal.
  int base = format % 1000 == 8 ? 8 : (format % 1000 == 16 ? 16 : 10);
  bool characters = format % 1000 == 17;
  for (int64_t i = from; i < to; ++i) {
    if (i > from)
      out += ',';
    unsigned char b = static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    if (characters && b >= 32 && b < 127) {
      out += static_cast<char>(b);
    } else if (characters) {
      out += '^';
      // An unprintable byte is written as a caret and a letter: byte 10 becomes ^J, since 10 + 64
      // is the code of J.
      out += static_cast<char>((b & 31) + 64);
    } else {
      char buf[8];
      auto r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(b), base);
      out.append(buf, r.ptr);
    }
  }
  resultText(ctx, out);
}

// A computed real to 15 significant digits, the ones a double holds exactly: LOG(2, 8) is 3,
// COS(0) is 1, as they are in decimal.
void resultReal(sqlite3_context* ctx, double x) {
  // One digit before the point and 14 after it make 15 digits, and reading them back gives the
  // nearest double. Zero needs no rounding, and infinity or NaN goes to resultNumber as it is.
  if (std::isfinite(x) && x != 0) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
    std::from_chars(buf, r.ptr, x);
  }
  resultNumber(ctx, x);
}

// EXP, LN and the trigonometric and hyperbolic functions of one number.
template <int Kind>
void fnReal(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  Num a;
  if (int32_t rc = numberOf(argv[0], a))
    return raise(ctx, rc);
  double x = a.real();
  // The numbers are paired with functions by the entries fnReal<0> to fnReal<7> in kFunctions, so
  // renumbering a case means changing the table as well.
  switch (Kind) {
    case 0:
      return resultReal(ctx, std::exp(x));
    case 1:  // LN
      if (x <= 0)
        return raise(ctx, 1428);
      return resultReal(ctx, std::log(x));
    case 2:
      return resultReal(ctx, std::sin(x));
    case 3:
      return resultReal(ctx, std::cos(x));
    case 4:
      return resultReal(ctx, std::tan(x));
    case 5:
      return resultReal(ctx, std::sinh(x));
    case 6:
      return resultReal(ctx, std::cosh(x));
    default:
      return resultReal(ctx, std::tanh(x));
  }
}

// LOG(base, n): base above 0 and not 1, n above 0.
void fnLog(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Num b, n;
  if (!twoNumbers(ctx, argv, b, n))
    return;
  // A base of 1 has the logarithm 0, which would be a division by zero below. The other two tests
  // keep std::log to positive numbers.
  if (b.real() <= 0 || b.real() == 1 || n.real() <= 0)
    return raise(ctx, 1428);
  resultReal(ctx, std::log(n.real()) / std::log(b.real()));
}

// VARIANCE and STDDEV over the non-NULL values, with n - 1 as the divisor (0 for one value).
struct Spread {
  // Running count, mean and sum of squared distances from the mean. SQLite hands out this memory
  // filled with zeros, which is the right start, so no other set-up is done. New fields must be
  // valid at zero too.
  int64_t count;
  double mean;
  double m2;
};

// Updates the mean and the sum of squares value by value, so the group isn't stored. NULL returns
// before the state is created, so a group of NULLs alone has none.
void spreadStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return;
  auto* s = static_cast<Spread*>(sqlite3_aggregate_context(ctx, sizeof(Spread)));
  if (s == nullptr)
    return sqlite3_result_error_nomem(ctx);
  Num n;
  if (int32_t rc = numberOf(argv[0], n))
    return raise(ctx, rc);
  double x = n.real();
  ++s->count;
  double delta = x - s->mean;
  s->mean += delta / static_cast<double>(s->count);
  // Uses the distance to the old mean times the distance to the new one, so it must follow the
  // update of the mean. For 2, 4, 6 the sum goes 0, 2, 8, and the variance is 8 / 2 = 4.
  s->m2 += delta * (x - s->mean);
}

template <bool Root>
void spreadFinal(sqlite3_context* ctx) {
  // Size 0 asks for the existing state without creating one. It is null when no step got as far as
  // making it, and the result is then NULL.
  auto* s = static_cast<Spread*>(sqlite3_aggregate_context(ctx, 0));
  if (s == nullptr || s->count == 0)
    return sqlite3_result_null(ctx);
  double v = s->count > 1 ? s->m2 / static_cast<double>(s->count - 1) : 0;
  // Keeps the square root from being given a negative number.
  if (v < 0)
    v = 0;
  resultReal(ctx, Root ? std::sqrt(v) : v);
}

// An NLS parameter text ("NLS_SORT = BINARY", "NLS_NUMERIC_CHARACTERS = ',.'") as names and
// values; false when it is not of that form.
bool nlsSettings(std::string_view text, std::vector<std::pair<std::string, std::string>>& out) {
  size_t i = 0;
  auto blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
      ++i;
  };
  for (;;) {
    blanks();
    // The end of the text is a proper end just when a setting has been read, so an empty or blank
    // text is refused.
    if (i >= text.size())
      return !out.empty();
    std::string name;
    while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') ||
                               (text[i] >= 'a' && text[i] <= 'z') || text[i] == '_'))
      name += text[i++];
    blanks();
    if (name.empty() || i >= text.size() || text[i] != '=')
      return false;
    ++i;
    blanks();
    std::string value;
    // A quoted value is kept as written and may hold blanks. An unquoted one ends at the next
    // blank and is upper-cased, like the names.
    if (i < text.size() && text[i] == '\'') {
      size_t end = text.find('\'', i + 1);
      if (end == std::string_view::npos)
        return false;
      value = std::string(text.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      while (i < text.size() && text[i] != ' ' && text[i] != '\t')
        value += text[i++];
      value = upperText(value);
    }
    out.emplace_back(upperText(name), value);
  }
}

// ora_nls_sort(text, nls): the text, for an NLS_SORT this character set cases as BINARY does.
void fnNlsSort(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1]))
    return sqlite3_result_null(ctx);
  std::vector<std::pair<std::string, std::string>> settings;
  if (!nlsSettings(textOf(argv[1]), settings))
    return raise(ctx, 12702);
  for (const auto& s : settings) {
    if (s.first != "NLS_SORT")
      return raise(ctx, 12702);
    if (s.second != "BINARY")
      return raise(ctx, 12705);
  }
  // The value passes through unchanged: SQLite compares text byte by byte by default, and BINARY,
  // the one sort accepted, asks for just that.
  sqlite3_result_value(ctx, argv[0]);
}

// ora_nls_date(format, nls): the format, when the language is one this server has (AMERICAN).
void fnNlsDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1]))
    return sqlite3_result_null(ctx);
  std::vector<std::pair<std::string, std::string>> settings;
  if (!nlsSettings(textOf(argv[1]), settings))
    return raise(ctx, 12702);
  for (const auto& s : settings) {
    if (s.first != "NLS_DATE_LANGUAGE")
      return raise(ctx, 12702);
    if (upperText(s.second) != "AMERICAN")
      return raise(ctx, 12705);
  }
  sqlite3_result_value(ctx, argv[0]);
}

// The decimal and group characters an NLS text for numbers names ('.' and ',' when it names
// none); false after raising the error.
bool numericCharacters(sqlite3_context* ctx, sqlite3_value* nls, char& decimal, char& group) {
  decimal = '.';
  group = ',';
  std::vector<std::pair<std::string, std::string>> settings;
  if (!nlsSettings(textOf(nls), settings)) {
    raise(ctx, 12702);
    return false;
  }
  for (const auto& s : settings) {
    if (s.first == "NLS_NUMERIC_CHARACTERS") {
      // The value must be two different characters, neither of them a digit, as otherwise a
      // number's text could not be read back. The first is the decimal character, the second the
      // group character: ',.' gives 1.234,50.
      if (s.second.size() != 2 || s.second[0] == s.second[1] ||
          (s.second[0] >= '0' && s.second[0] <= '9') ||
          (s.second[1] >= '0' && s.second[1] <= '9')) {
        raise(ctx, 12705);
        return false;
      }
      decimal = s.second[0];
      group = s.second[1];
    } else if (s.first == "NLS_ISO_CURRENCY") {
      if (upperText(s.second) != "AMERICA") {
        raise(ctx, 12705);
        return false;
      }
    } else if (s.first != "NLS_CURRENCY") {
      // NLS_CURRENCY is accepted without changing `decimal` or `group`. Names not handled here are
      // refused.
      raise(ctx, 12702);
      return false;
    }
  }
  return true;
}

// `upper` must be a capital letter, since 32 is added to get its small form.
bool formatHas(std::string_view format, char upper) {
  for (char c : format)
    if (c == upper || c == upper + 32)
      return true;
  return false;
}

// ora_nls_number(text, format, nls): a number's text from TO_CHAR with the format's D and G
// written as the NLS text's decimal and group characters.
void fnNlsNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i = 0; i < 3; ++i)
    if (isNull(argv[i]))
      return sqlite3_result_null(ctx);
  char decimal, group;
  if (!numericCharacters(ctx, argv[2], decimal, group))
    return;
  std::string_view format = textOf(argv[1]);
  std::string s = textValue(argv[0]);
  bool d = formatHas(format, 'D'), g = formatHas(format, 'G');
  // In the finished text a ',' from G looks like one written in the format, and a '.' from D
  // likewise, so formats that mix the two are refused before characters are replaced.
  if ((g && format.find(',') != std::string_view::npos) ||
      (d && format.find('.') != std::string_view::npos))
    return raise(ctx, 1481);
  // Each character is replaced at most once in a single pass. With ',.' the text 1,234.50 becomes
  // 1.234,50; two passes would turn the new points back into commas.
  for (char& c : s) {
    if (c == '.' && d)
      c = decimal;
    else if (c == ',' && g)
      c = group;
  }
  resultText(ctx, s);
}

// ora_nls_number_in(text, format, nls): text for TO_NUMBER with the NLS decimal and group
// characters of the format's D and G read back as '.' and ','.
void fnNlsNumberIn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i = 0; i < 3; ++i)
    if (isNull(argv[i]))
      return sqlite3_result_null(ctx);
  char decimal, group;
  if (!numericCharacters(ctx, argv[2], decimal, group))
    return;
  std::string_view format = textOf(argv[1]);
  bool d = formatHas(format, 'D'), g = formatHas(format, 'G');
  std::string s = textValue(argv[0]);
  // The reverse of fnNlsNumber, again in one pass: with ',.' the text 1.234,50 becomes 1,234.50.
  // fnToNumber, when given a format, then drops the commas.
  for (char& c : s) {
    if (d && c == decimal)
      c = '.';
    else if (g && c == group)
      c = ',';
  }
  resultText(ctx, s);
}

// ---- storing -------------------------------------------------------------------------------

void fnStoreNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  Decimal exact;
  if (int32_t rc = decimalFromValue(argv[0], exact))
    return raise(ctx, rc);
  int64_t precision = sqlite3_value_int64(argv[1]);
  int64_t scale = sqlite3_value_int64(argv[2]);
  // The value is fitted to the column when a precision is given. With precision 0 or less, or
  // scale -127, it is stored as converted. An error from fitDecimal is raised, so such a value
  // isn't stored.
  if (precision > 0 && scale != -127) {
    Decimal fitted;
    if (int32_t rc =
            fitDecimal(exact, static_cast<int32_t>(precision), static_cast<int32_t>(scale), fitted))
      return raise(ctx, rc);
    exact = fitted;
  }
  resultDecimal(ctx, exact);
}

// Text is read with the session's date format, so the column receives whole seconds whatever form
// the value came in.
void fnStoreDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  int64_t d;
  if (!dateOf(ctx, argv[0], d))
    return;
  sqlite3_result_int64(ctx, d);
}

// Brings text to exactly `n` bytes for a CHAR column. The width is cast to an unsigned size, so it
// must not be negative.
void fnStoreChar(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  std::string s = textValue(argv[0]);
  if (s.empty())
    return sqlite3_result_null(ctx);
  size_t n = static_cast<size_t>(sqlite3_value_int64(argv[1]));
  if (s.size() > n) {
    // Trailing blanks beyond the width are dropped, as Oracle does for CHAR.
    size_t e = s.find_last_not_of(' ');
    if (e == std::string::npos || e + 1 > n)
      return raise(ctx, 1401);
    s.resize(e + 1);
  }
  // Pads short text with blanks. For width 3, 'ab' and 'ab' with three blanks are both stored as
  // 'ab' and one blank.
  s.resize(n, ' ');
  resultText(ctx, s);
}

void fnStoreText(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  if (sqlite3_value_type(argv[0]) == SQLITE_BLOB)
    return hexText(ctx, argv[0]);
  std::string s = textValue(argv[0]);
  int64_t n = sqlite3_value_int64(argv[1]);
  // The limit is in bytes, and 0 or less means none. Trailing blanks count here, unlike in
  // fnStoreChar.
  if (n > 0 && static_cast<int64_t>(s.size()) > n)
    return raise(ctx, 1401);
  resultText(ctx, s);
}

// A BLOB is stored as it is, and text is read as hexadecimal digits. The width applies to the
// stored bytes, so text is measured after decoding.
void fnStoreRaw(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]))
    return sqlite3_result_null(ctx);
  int64_t n = sqlite3_value_int64(argv[1]);
  if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
    int len = sqlite3_value_bytes(argv[0]);
    if (len == 0)
      return sqlite3_result_null(ctx);
    if (n > 0 && len > n)
      return raise(ctx, 1401);
    return sqlite3_result_value(ctx, argv[0]);
  }
  std::string s = textValue(argv[0]);
  if (s.empty())
    return sqlite3_result_null(ctx);
  std::string bytes;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  size_t i = 0;
  // An odd number of digits is read as if a 0 stood in front: 'ABC' gives the bytes 0A and BC.
  // After this the rest has an even length, so s[i + 1] in the loop is within the text.
  if (s.size() % 2) {
    int v = hex(s[0]);
    if (v < 0)
      return raise(ctx, 1465);
    bytes += static_cast<char>(v);
    i = 1;
  }
  for (; i < s.size(); i += 2) {
    int hi = hex(s[i]), lo = hex(s[i + 1]);
    if (hi < 0 || lo < 0)
      return raise(ctx, 1465);
    bytes += static_cast<char>(hi * 16 + lo);
  }
  if (n > 0 && static_cast<int64_t>(bytes.size()) > n)
    return raise(ctx, 1401);
  sqlite3_result_blob(ctx, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

// The value of a single-row subquery: more than one row is ORA-01427.
struct OneRow {
  // The state starts zeroed, so `value` is null until the first row has been seen.
  int64_t rows;
  sqlite3_value* value;
};

void oneStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* state = static_cast<OneRow*>(sqlite3_aggregate_context(ctx, sizeof(OneRow)));
  if (state == nullptr)
    return sqlite3_result_error_nomem(ctx);
  // The row is counted before it is looked at, so a second row is an error even when both values
  // are equal or NULL.
  if (++state->rows > 1)
    return raise(ctx, 1427);
  // The argument is valid just during this call, so a copy is kept until oneFinal, which frees it.
  state->value = sqlite3_value_dup(argv[0]);
  if (state->value == nullptr)
    sqlite3_result_error_nomem(ctx);
}

// A subquery without rows never reached oneStep, so there is no state and its value is NULL. The
// result is set before the copy is freed, because SQLite takes its own copy.
void oneFinal(sqlite3_context* ctx) {
  auto* state = static_cast<OneRow*>(sqlite3_aggregate_context(ctx, 0));
  if (state == nullptr || state->value == nullptr)
    return sqlite3_result_null(ctx);
  sqlite3_result_value(ctx, state->value);
  sqlite3_value_free(state->value);
  state->value = nullptr;
}

// ora_raise(code): raises ORA-code (a condition found while the statement runs).
void fnRaise(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Registered as not deterministic: SQLite may work out a deterministic call with constant
  // arguments ahead of time, and the error would then appear even where the call isn't reached.
  raise(ctx, static_cast<int32_t>(sqlite3_value_int64(argv[0])));
}

// One SQL name with one number of arguments. An optional argument needs a further entry with the
// same function, which then looks at argc.
struct FunctionEntry {
  const char* name;
  int argc;  // -1: any
  void (*fn)(sqlite3_context*, int, sqlite3_value**);
  // True promises SQLite that equal arguments give equal results, so it may reuse one. Functions
  // that depend on the session or the clock need false.
  bool deterministic;
};

// The argument counts are a check as well: several functions read argv[1] or argv[2] without
// testing argc and rely on SQLite refusing calls with another count.
const FunctionEntry kFunctions[] = {
    {"ora_like", 2, fnLike, true},
    {"ora_like", 3, fnLike, true},
    {"ora_concat", -1, fnConcat, true},
    {"ora_num_text", 1, fnNumText, true},
    {"ora_num_text", 2, fnNumText, true},
    {"ora_date_text", 1, fnDateText, false},
    {"ora_date_text", 2, fnDateText, true},
    {"ora_any_text", 1, fnAnyText, true},
    {"ora_any_text", 2, fnAnyText, true},
    {"ora_raw_text", 1, fnRawText, true},
    {"ora_to_date", 1, fnToDate, false},
    {"ora_to_date", 2, fnToDate, true},
    {"ora_date", 1, fnDate, false},
    {"ora_to_number", 1, fnToNumber, true},
    {"ora_to_number", 2, fnToNumber, true},
    {"ora_num", 1, fnNum, true},
    {"ora_power", 2, fnPower, true},
    {"ora_sign", 1, fnMath<1>, true},
    {"ora_sqrt", 1, fnMath<4>, true},
    {"ora_date_add", 2, fnDateAdd, false},
    {"ora_date_diff", 2, fnDateDiff, false},
    {"ora_trunc_date", 1, fnTruncDate<false>, false},
    {"ora_trunc_date", 2, fnTruncDate<false>, false},
    {"ora_round_date", 1, fnTruncDate<true>, false},
    {"ora_round_date", 2, fnTruncDate<true>, false},
    {"ora_add_months", 2, fnAddMonths, false},
    {"ora_last_day", 1, fnLastDay, false},
    {"ora_rowid", 1, fnRowidText, true},
    {"ora_chartorowid", 1, fnCharToRowid, true},
    {"ora_months_between", 2, fnMonthsBetween, false},
    {"ora_substr", 2, fnSubstr, true},
    {"ora_substr", 3, fnSubstr, true},
    {"ora_instr", 2, fnInstr, true},
    {"ora_instr", 3, fnInstr, true},
    {"ora_instr", 4, fnInstr, true},
    {"ora_length", 1, fnLength, true},
    {"ora_ltrim", 1, fnTrim<true>, true},
    {"ora_ltrim", 2, fnTrim<true>, true},
    {"ora_rtrim", 1, fnTrim<false>, true},
    {"ora_rtrim", 2, fnTrim<false>, true},
    {"ora_lpad", 2, fnPad<true>, true},
    {"ora_lpad", 3, fnPad<true>, true},
    {"ora_rpad", 2, fnPad<false>, true},
    {"ora_rpad", 3, fnPad<false>, true},
    {"ora_replace", 2, fnReplace, true},
    {"ora_replace", 3, fnReplace, true},
    {"ora_initcap", 1, fnInitcap, true},
    {"ora_chr", 1, fnChr, true},
    {"ora_ascii", 1, fnAscii, true},
    {"ora_greatest", -1, fnGreatest<true>, true},
    {"ora_least", -1, fnGreatest<false>, true},
    {"ora_sysdate", 0, fnSysdate, false},
    {"ora_user", 0, fnUser, false},
    {"ora_uid", 0, fnUid, false},
    {"ora_limit_min", 2, fnLimitMin, true},
    {"ora_raise", 1, fnRaise, false},
    {"ora_next_day", 2, fnNextDay, false},
    {"ora_new_time", 3, fnNewTime, false},
    {"ora_translate", 3, fnTranslate, true},
    {"ora_soundex", 1, fnSoundex, true},
    {"ora_vsize", 2, fnVsize, false},
    {"ora_dump", -1, fnDump, false},
    {"ora_exp", 1, fnReal<0>, true},
    {"ora_ln", 1, fnReal<1>, true},
    {"ora_sin", 1, fnReal<2>, true},
    {"ora_cos", 1, fnReal<3>, true},
    {"ora_tan", 1, fnReal<4>, true},
    {"ora_sinh", 1, fnReal<5>, true},
    {"ora_cosh", 1, fnReal<6>, true},
    {"ora_tanh", 1, fnReal<7>, true},
    {"ora_log", 2, fnLog, true},
    {"ora_nls_sort", 2, fnNlsSort, true},
    {"ora_nls_date", 2, fnNlsDate, true},
    {"ora_nls_number", 3, fnNlsNumber, true},
    {"ora_nls_number_in", 3, fnNlsNumberIn, true},
    {"ora_store_number", 3, fnStoreNumber, true},
    {"ora_store_date", 1, fnStoreDate, false},
    {"ora_store_char", 2, fnStoreChar, true},
    {"ora_store_text", 2, fnStoreText, true},
    {"ora_store_raw", 2, fnStoreRaw, true},
};

}  // namespace

// Registers the functions on one connection and returns an SQLite result code. It stops at the
// first failure, leaving the earlier ones registered. `context` is not copied or freed, so the
// caller keeps it alive while the connection uses these functions.
int registerFunctions(sqlite3* db, SessionContext* context) {
  for (const FunctionEntry& f : kFunctions) {
    int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
    int rc = sqlite3_create_function_v2(db, f.name, f.argc, flags, context, f.fn, nullptr, nullptr,
                                        nullptr);
    if (rc != SQLITE_OK)
      return rc;
  }
  struct Aggregate {
    const char* name;
    void (*step)(sqlite3_context*, int, sqlite3_value**);
    void (*final)(sqlite3_context*);
  };
  const Aggregate aggregates[] = {
      {"ora_one", oneStep, oneFinal},
      {"ora_variance", spreadStep, spreadFinal<false>},
      {"ora_stddev", spreadStep, spreadFinal<true>},
  };
  for (const Aggregate& a : aggregates) {
    // An aggregate passes a step and a final function in place of the plain one. These also
    // receive `context`, which raise doesn't need.
    int rc = sqlite3_create_function_v2(db, a.name, 1, SQLITE_UTF8, context, nullptr, a.step,
                                        a.final, nullptr);
    if (rc != SQLITE_OK)
      return rc;
  }
  // The remaining number functions are registered elsewhere; their result code becomes that of the
  // whole call.
  return registerNumberFunctions(db);
}

}  // namespace ociw32::sql
