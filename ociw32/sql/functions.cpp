// The SQL functions the emitted SQLite text calls. They give SQLite Oracle's value semantics:
// '' is NULL, implicit conversions with Oracle's errors, the session's NLS_DATE_FORMAT, exact
// division, DATE arithmetic in whole seconds, case-sensitive LIKE. Errors are raised with
// their "ORA-nnnnn: text" message so the caller can map them back (errorFromMessage).
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "frontend.h"

namespace ociw32::sql {

int64_t currentDate(const SessionContext& context) {
  if (context.clock) return context.clock();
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
  d.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return dateValue(d);
}

namespace {

SessionContext& sessionOf(sqlite3_context* ctx) {
  return *static_cast<SessionContext*>(sqlite3_user_data(ctx));
}

void raise(sqlite3_context* ctx, int32_t code) {
  SqlError e = makeError(code);
  sqlite3_result_error(ctx, e.text.c_str(), static_cast<int>(e.text.size()));
}

bool isNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

std::string_view textOf(sqlite3_value* v) {
  const unsigned char* p = sqlite3_value_text(v);
  int n = sqlite3_value_bytes(v);
  return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n))
           : std::string_view();
}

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
    case SQLITE_TEXT: {
      ParsedNumber p;
      if (!parseNumber(textOf(v), p)) return 1722;
      out.isInt = p.isInteger;
      out.i = p.integer;
      out.d = p.real;
      return 0;
    }
    default:
      return 1722;
  }
}

void resultNumber(sqlite3_context* ctx, double d) {
  if (std::isnan(d) || std::isinf(d)) {
    raise(ctx, 1426);
    return;
  }
  if (std::trunc(d) == d && std::fabs(d) < 9.0e15) {
    sqlite3_result_int64(ctx, static_cast<int64_t>(d));
  } else {
    sqlite3_result_double(ctx, d);
  }
}

void resultNumber(sqlite3_context* ctx, const Num& n) {
  if (n.isInt)
    sqlite3_result_int64(ctx, n.i);
  else
    resultNumber(ctx, n.d);
}

// Empty text is NULL in Oracle.
void resultText(sqlite3_context* ctx, std::string_view s) {
  if (s.empty()) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Rounds x to `digits` decimal places, half away from zero, on the value's 15 significant
// digits so that 2.675 rounds to 2.68 as it does in decimal.
double roundDecimal(double x, int64_t digits, bool truncate) {
  if (digits > 300) return x;
  if (digits < -300) return 0;
  double scale = std::pow(10.0, static_cast<double>(digits));
  double y = x * scale;
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, y, std::chars_format::general, 15);
  double normalized = y;
  std::from_chars(buf, r.ptr, normalized);
  double z = truncate ? std::trunc(normalized) : std::round(normalized);
  return z / scale;
}

// ---- conversions -------------------------------------------------------------------------

void numberText(sqlite3_context* ctx, const Num& n, sqlite3_value* format) {
  char buf[128];
  int32_t len;
  if (format != nullptr) {
    if (isNull(format)) {
      sqlite3_result_null(ctx);
      return;
    }
    len = formatNumberWith(n.real(), textOf(format), buf, sizeof buf);
    if (len < 0) {
      raise(ctx, 1481);
      return;
    }
  } else if (n.isInt) {
    len = formatInteger(n.i, buf, sizeof buf);
  } else {
    len = formatNumber(n.d, buf, sizeof buf);
  }
  resultText(ctx,
             std::string_view(buf, std::min<size_t>(static_cast<size_t>(len), sizeof buf - 1)));
}

void fnNumText(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  Num n;
  if (int32_t rc = numberOf(argv[0], n)) return raise(ctx, rc);
  numberText(ctx, n, argc > 1 ? argv[1] : nullptr);
}

bool dateOf(sqlite3_context* ctx, sqlite3_value* v, int64_t& out) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      out = sqlite3_value_int64(v);
      break;
    case SQLITE_FLOAT:
      out = static_cast<int64_t>(std::llround(sqlite3_value_double(v)));
      break;
    case SQLITE_TEXT: {
      SessionContext& s = sessionOf(ctx);
      int32_t rc = parseDate(textOf(v), s.nlsDateFormat, currentDate(s), out);
      if (rc) {
        raise(ctx, rc);
        return false;
      }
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

void dateText(sqlite3_context* ctx, int64_t value, std::string_view format) {
  char buf[256];
  int32_t len = formatDate(value, format, buf, sizeof buf);
  if (len < 0) return raise(ctx, 1821);
  if (static_cast<size_t>(len) >= sizeof buf) {
    std::string big(static_cast<size_t>(len) + 1, '\0');
    formatDate(value, format, big.data(), big.size());
    big.resize(static_cast<size_t>(len));
    return resultText(ctx, big);
  }
  resultText(ctx, std::string_view(buf, static_cast<size_t>(len)));
}

void fnDateText(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0]) || (argc > 1 && isNull(argv[1]))) return sqlite3_result_null(ctx);
  int64_t d;
  if (!dateOf(ctx, argv[0], d)) return;
  dateText(ctx, d, argc > 1 ? textOf(argv[1]) : std::string_view(sessionOf(ctx).nlsDateFormat));
}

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

void fnAnyText(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
      return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
      Num n;
      numberOf(argv[0], n);
      return numberText(ctx, n, argc > 1 ? argv[1] : nullptr);
    }
    case SQLITE_BLOB:
      return hexText(ctx, argv[0]);
    default:
      if (argc > 1) {
        Num n;
        if (int32_t rc = numberOf(argv[0], n)) return raise(ctx, rc);
        return numberText(ctx, n, argv[1]);
      }
      return resultText(ctx, textOf(argv[0]));
  }
}

void fnRawText(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) return hexText(ctx, argv[0]);
  resultText(ctx, textOf(argv[0]));
}

void fnToDate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0]) || (argc > 1 && isNull(argv[1]))) return sqlite3_result_null(ctx);
  SessionContext& s = sessionOf(ctx);
  std::string_view format = argc > 1 ? textOf(argv[1]) : std::string_view(s.nlsDateFormat);
  int64_t value = 0;
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && argc == 1) {
    value = sqlite3_value_int64(argv[0]);
    if (!isValidDateValue(value)) return raise(ctx, 1841);
    return sqlite3_result_int64(ctx, value);
  }
  std::string text(textOf(argv[0]));
  int32_t rc = parseDate(text, format, currentDate(s), value);
  if (rc) return raise(ctx, rc);
  sqlite3_result_int64(ctx, value);
}

void fnDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  int64_t d;
  if (!dateOf(ctx, argv[0], d)) return;
  sqlite3_result_int64(ctx, d);
}

void fnToNumber(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  Num n;
  if (argc > 1 && sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
    // A format with group separators or a currency sign: drop them before converting.
    std::string t;
    for (char c : textOf(argv[0]))
      if (c != ',' && c != '$') t += c;
    ParsedNumber p;
    if (!parseNumber(t, p)) return raise(ctx, 1722);
    n.isInt = p.isInteger;
    n.i = p.integer;
    n.d = p.real;
    return resultNumber(ctx, n);
  }
  if (int32_t rc = numberOf(argv[0], n)) return raise(ctx, rc);
  resultNumber(ctx, n);
}

// A bind value used as a number: numbers stay, text is converted.
void fnNum(sqlite3_context* ctx, int, sqlite3_value** argv) { fnToNumber(ctx, 1, argv); }

void fnNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  Num n;
  if (int32_t rc = numberOf(argv[0], n)) return raise(ctx, rc);
  resultNumber(ctx, n);
}

// ---- arithmetic ----------------------------------------------------------------------------

bool twoNumbers(sqlite3_context* ctx, sqlite3_value** argv, Num& a, Num& b) {
  if (isNull(argv[0]) || isNull(argv[1])) {
    sqlite3_result_null(ctx);
    return false;
  }
  int32_t rc = numberOf(argv[0], a);
  if (!rc) rc = numberOf(argv[1], b);
  if (rc) {
    raise(ctx, rc);
    return false;
  }
  return true;
}

void fnDiv(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Num a, b;
  if (!twoNumbers(ctx, argv, a, b)) return;
  if (b.real() == 0) return raise(ctx, 1476);
  if (a.isInt && b.isInt && b.i != -1 && a.i % b.i == 0)
    return sqlite3_result_int64(ctx, a.i / b.i);
  resultNumber(ctx, a.real() / b.real());
}

void fnMod(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Num a, b;
  if (!twoNumbers(ctx, argv, a, b)) return;
  if (b.real() == 0) return resultNumber(ctx, a);
  if (a.isInt && b.isInt) {
    if (b.i == -1) return sqlite3_result_int64(ctx, 0);
    return sqlite3_result_int64(ctx, a.i % b.i);
  }
  resultNumber(ctx, a.real() - b.real() * std::trunc(a.real() / b.real()));
}

void fnPower(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Num a, b;
  if (!twoNumbers(ctx, argv, a, b)) return;
  resultNumber(ctx, std::pow(a.real(), b.real()));
}

template <int Kind>
void fnMath(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  Num a;
  if (int32_t rc = numberOf(argv[0], a)) return raise(ctx, rc);
  double x = a.real();
  switch (Kind) {
    case 0:  // ABS
      if (a.isInt && a.i != INT64_MIN) return sqlite3_result_int64(ctx, a.i < 0 ? -a.i : a.i);
      return resultNumber(ctx, std::fabs(x));
    case 1:  // SIGN
      return sqlite3_result_int(ctx, x > 0 ? 1 : (x < 0 ? -1 : 0));
    case 2:  // CEIL
      if (a.isInt) return sqlite3_result_int64(ctx, a.i);
      return resultNumber(ctx, std::ceil(x));
    case 3:  // FLOOR
      if (a.isInt) return sqlite3_result_int64(ctx, a.i);
      return resultNumber(ctx, std::floor(x));
    default:  // SQRT
      if (x < 0) return raise(ctx, 1428);
      return resultNumber(ctx, std::sqrt(x));
  }
}

template <bool Truncate>
void fnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0]) || (argc > 1 && isNull(argv[1]))) return sqlite3_result_null(ctx);
  Num a, d;
  if (int32_t rc = numberOf(argv[0], a)) return raise(ctx, rc);
  int64_t digits = 0;
  if (argc > 1) {
    if (int32_t rc = numberOf(argv[1], d)) return raise(ctx, rc);
    digits = d.isInt ? d.i : static_cast<int64_t>(std::trunc(d.d));
  }
  if (a.isInt && digits >= 0) return sqlite3_result_int64(ctx, a.i);
  resultNumber(ctx, roundDecimal(a.real(), digits, Truncate));
}

void fnDateAdd(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  int64_t d;
  if (!dateOf(ctx, argv[0], d)) return;
  Num n;
  if (int32_t rc = numberOf(argv[1], n)) return raise(ctx, rc);
  double seconds = n.isInt ? static_cast<double>(n.i) * 86400.0 : n.d * 86400.0;
  if (std::fabs(seconds) > 1e15) return raise(ctx, 1841);
  int64_t value = d + static_cast<int64_t>(std::llround(seconds));
  if (!isValidDateValue(value)) return raise(ctx, 1841);
  sqlite3_result_int64(ctx, value);
}

void fnDateDiff(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  int64_t a, b;
  if (!dateOf(ctx, argv[0], a) || !dateOf(ctx, argv[1], b)) return;
  int64_t diff = a - b;
  if (diff % kSecondsPerDay == 0) return sqlite3_result_int64(ctx, diff / kSecondsPerDay);
  sqlite3_result_double(ctx, static_cast<double>(diff) / 86400.0);
}

// TRUNC and ROUND of dates: DD (default), MM/MON/MONTH, YYYY/YEAR/YY/Y, HH/HH24, MI, D/DY/DAY.
std::string upperFormat(std::string_view f) {
  std::string u(f);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return u;
}

template <bool Round>
void fnTruncDate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0]) || (argc > 1 && isNull(argv[1]))) return sqlite3_result_null(ctx);
  int64_t d;
  if (!dateOf(ctx, argv[0], d)) return;
  std::string f = argc > 1 ? upperFormat(textOf(argv[1])) : "DD";
  CivilDate c = civilFromDateValue(d);
  int64_t dayStart = d - (d % kSecondsPerDay);
  int64_t result;
  if (f == "DD" || f == "DDD" || f == "J") {
    result = dayStart + (Round && d - dayStart >= 43200 ? kSecondsPerDay : 0);
  } else if (f == "MM" || f == "MON" || f == "MONTH" || f == "RM") {
    CivilDate first{c.year, c.month, 1, 0, 0, 0};
    result = dateValue(first);
    if (Round && c.day >= 16) {
      CivilDate next = first;
      if (++next.month > 12) {
        next.month = 1;
        next.year = next.year == -1 ? 1 : next.year + 1;
      }
      result = dateValue(next);
    }
  } else if (f == "YYYY" || f == "YEAR" || f == "YYY" || f == "YY" || f == "Y" || f == "SYYYY" ||
             f == "RRRR" || f == "RR") {
    CivilDate first{c.year, 1, 1, 0, 0, 0};
    result = dateValue(first);
    if (Round && c.month >= 7) {
      CivilDate next{c.year == -1 ? 1 : c.year + 1, 1, 1, 0, 0, 0};
      result = dateValue(next);
    }
  } else if (f == "HH" || f == "HH24" || f == "HH12") {
    result = d - (d % 3600) + (Round && d % 3600 >= 1800 ? 3600 : 0);
  } else if (f == "MI") {
    result = d - (d % 60) + (Round && d % 60 >= 30 ? 60 : 0);
  } else if (f == "D" || f == "DY" || f == "DAY") {
    int64_t jdn = d / kSecondsPerDay;
    int64_t weekday = (jdn + 1) % 7;  // 0 = Sunday
    result = (jdn - weekday) * kSecondsPerDay;
    if (Round && (d - result) >= kSecondsPerDay * 7 / 2) result += 7 * kSecondsPerDay;
  } else {
    return raise(ctx, 1898);
  }
  if (!isValidDateValue(result)) return raise(ctx, 1841);
  sqlite3_result_int64(ctx, result);
}

bool isLastDay(const CivilDate& c) { return !isValidCivilDate(c.year, c.month, c.day + 1); }

int32_t lastDayOf(int32_t year, int32_t month) {
  int32_t d = 31;
  while (d > 28 && !isValidCivilDate(year, month, d)) --d;
  return d;
}

void fnAddMonths(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  int64_t d;
  if (!dateOf(ctx, argv[0], d)) return;
  Num n;
  if (int32_t rc = numberOf(argv[1], n)) return raise(ctx, rc);
  double months = std::trunc(n.real());
  if (std::fabs(months) > 200000) return raise(ctx, 1841);
  CivilDate c = civilFromDateValue(d);
  int64_t astro = c.year < 0 ? c.year + 1 : c.year;
  int64_t index = astro * 12 + (c.month - 1) + static_cast<int64_t>(months);
  int64_t y = index >= 0 ? index / 12 : -((-index + 11) / 12);
  int32_t m = static_cast<int32_t>(index - y * 12) + 1;
  int32_t year = static_cast<int32_t>(y <= 0 ? y - 1 : y);
  if (year < -4712 || year > 9999) return raise(ctx, 1841);
  int32_t last = lastDayOf(year, m);
  CivilDate r = c;
  r.year = year;
  r.month = m;
  r.day = isLastDay(c) || c.day > last ? last : c.day;
  sqlite3_result_int64(ctx, dateValue(r));
}

void fnLastDay(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  int64_t d;
  if (!dateOf(ctx, argv[0], d)) return;
  CivilDate c = civilFromDateValue(d);
  c.day = lastDayOf(c.year, c.month);
  sqlite3_result_int64(ctx, dateValue(c));
}

void fnMonthsBetween(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  int64_t a, b;
  if (!dateOf(ctx, argv[0], a) || !dateOf(ctx, argv[1], b)) return;
  CivilDate x = civilFromDateValue(a), y = civilFromDateValue(b);
  auto astro = [](int32_t year) { return static_cast<int64_t>(year < 0 ? year + 1 : year); };
  int64_t months = (astro(x.year) - astro(y.year)) * 12 + (x.month - y.month);
  if (x.day == y.day || (isLastDay(x) && isLastDay(y))) return sqlite3_result_int64(ctx, months);
  double fx = x.day + (a % kSecondsPerDay) / 86400.0;
  double fy = y.day + (b % kSecondsPerDay) / 86400.0;
  resultNumber(ctx, static_cast<double>(months) + (fx - fy) / 31.0);
}

// ---- text ----------------------------------------------------------------------------------

// Oracle LIKE: case-sensitive, % any run, _ one character, an optional escape character.
bool likeMatch(std::string_view s, std::string_view p, int escape) {
  size_t si = 0, pi = 0;
  size_t starP = std::string_view::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size()) {
      char c = p[pi];
      if (escape >= 0 && static_cast<unsigned char>(c) == escape && pi + 1 < p.size()) {
        if (s[si] == p[pi + 1]) {
          ++si;
          pi += 2;
          continue;
        }
      } else if (c == '%') {
        starP = pi++;
        starS = si;
        continue;
      } else if (c == '_' || c == s[si]) {
        ++si;
        ++pi;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    pi = starP + 1;
    si = ++starS;
  }
  while (pi < p.size() && p[pi] == '%') ++pi;
  return pi == p.size();
}

void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (isNull(argv[i])) return sqlite3_result_null(ctx);
  int escape = -1;
  if (argc > 2) {
    std::string_view e = textOf(argv[2]);
    if (e.size() != 1) return raise(ctx, 1425);
    escape = static_cast<unsigned char>(e[0]);
  }
  std::string_view s = textOf(argv[0]);
  std::string value(s);  // textOf of the next argument may move the first one's buffer
  std::string pattern(textOf(argv[1]));
  if (escape >= 0) {
    // The escape character must be followed by %, _ or itself.
    for (size_t i = 0; i < pattern.size(); ++i) {
      if (static_cast<unsigned char>(pattern[i]) == escape) {
        if (i + 1 >= pattern.size()) return raise(ctx, 1424);
        char n = pattern[i + 1];
        if (n != '%' && n != '_' && static_cast<unsigned char>(n) != escape)
          return raise(ctx, 1424);
        ++i;
      }
    }
  }
  sqlite3_result_int(ctx, likeMatch(value, pattern, escape) ? 1 : 0);
}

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

void fnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  std::string out;
  for (int i = 0; i < argc; ++i) out += textValue(argv[i]);
  resultText(ctx, out);
}

int64_t integerArg(sqlite3_value* v, bool& ok) {
  Num n;
  ok = numberOf(v, n) == 0;
  if (!ok) return 0;
  double d = std::trunc(n.real());
  if (d > 1e12) return static_cast<int64_t>(1e12);
  if (d < -1e12) return static_cast<int64_t>(-1e12);
  return n.isInt ? n.i : static_cast<int64_t>(d);
}

void fnSubstr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (isNull(argv[i])) return sqlite3_result_null(ctx);
  std::string s = textValue(argv[0]);
  bool ok;
  int64_t pos = integerArg(argv[1], ok);
  if (!ok) return raise(ctx, 1722);
  int64_t len = static_cast<int64_t>(s.size());
  int64_t count = len;
  if (argc > 2) {
    count = integerArg(argv[2], ok);
    if (!ok) return raise(ctx, 1722);
    if (count < 1) return sqlite3_result_null(ctx);
  }
  int64_t start;
  if (pos == 0) pos = 1;
  if (pos > 0) {
    start = pos - 1;
  } else {
    start = len + pos;
    if (start < 0) return sqlite3_result_null(ctx);
  }
  if (start >= len) return sqlite3_result_null(ctx);
  int64_t n = std::min(count, len - start);
  resultText(ctx, std::string_view(s).substr(static_cast<size_t>(start), static_cast<size_t>(n)));
}

void fnInstr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (isNull(argv[i])) return sqlite3_result_null(ctx);
  std::string s = textValue(argv[0]);
  std::string t = textValue(argv[1]);
  bool ok = true;
  int64_t pos = argc > 2 ? integerArg(argv[2], ok) : 1;
  if (!ok) return raise(ctx, 1722);
  int64_t nth = argc > 3 ? integerArg(argv[3], ok) : 1;
  if (!ok) return raise(ctx, 1722);
  if (nth < 1) return raise(ctx, 1428);
  int64_t len = static_cast<int64_t>(s.size());
  if (pos == 0 || t.empty()) return sqlite3_result_int(ctx, 0);
  if (pos > 0) {
    size_t at = static_cast<size_t>(pos - 1);
    for (int64_t k = 0; at <= s.size(); ++k) {
      size_t f = s.find(t, at);
      if (f == std::string::npos) break;
      if (k + 1 == nth) return sqlite3_result_int64(ctx, static_cast<int64_t>(f) + 1);
      at = f + 1;
    }
    return sqlite3_result_int(ctx, 0);
  }
  int64_t from = len + pos;  // last start position allowed, 0-based
  int64_t k = 0;
  for (int64_t i = std::min<int64_t>(from, len - static_cast<int64_t>(t.size())); i >= 0; --i) {
    if (s.compare(static_cast<size_t>(i), t.size(), t) == 0 && ++k == nth)
      return sqlite3_result_int64(ctx, i + 1);
  }
  sqlite3_result_int(ctx, 0);
}

void fnLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  std::string s = textValue(argv[0]);
  if (s.empty()) return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, static_cast<int64_t>(s.size()));
}

template <bool Left>
void fnTrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (isNull(argv[i])) return sqlite3_result_null(ctx);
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
    if (isNull(argv[i])) return sqlite3_result_null(ctx);
  std::string s = textValue(argv[0]);
  bool ok;
  int64_t n = integerArg(argv[1], ok);
  if (!ok) return raise(ctx, 1722);
  if (n < 1) return sqlite3_result_null(ctx);
  if (n > 4000) n = 4000;
  std::string pad = argc > 2 ? textValue(argv[2]) : " ";
  size_t want = static_cast<size_t>(n);
  if (s.size() >= want) return resultText(ctx, std::string_view(s).substr(0, want));
  std::string fill;
  while (fill.size() < want - s.size()) fill += pad;
  fill.resize(want - s.size());
  resultText(ctx, Left ? fill + s : s + fill);
}

void fnReplace(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  std::string s = textValue(argv[0]);
  std::string from = textValue(argv[1]);
  std::string to = argc > 2 ? textValue(argv[2]) : "";
  if (from.empty()) return resultText(ctx, s);
  std::string out;
  size_t at = 0;
  for (;;) {
    size_t f = s.find(from, at);
    if (f == std::string::npos) break;
    out.append(s, at, f - at);
    out += to;
    at = f + from.size();
  }
  out.append(s, at, std::string::npos);
  resultText(ctx, out);
}

void fnInitcap(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  std::string s = textValue(argv[0]);
  bool start = true;
  for (char& c : s) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum) {
      if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (!start && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    start = !alnum;
  }
  resultText(ctx, s);
}

void fnChr(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  bool ok;
  int64_t n = integerArg(argv[0], ok);
  if (!ok) return raise(ctx, 1722);
  char c = static_cast<char>(n & 0xFF);
  sqlite3_result_text(ctx, &c, 1, SQLITE_TRANSIENT);
}

void fnAscii(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  std::string s = textValue(argv[0]);
  if (s.empty()) return sqlite3_result_null(ctx);
  sqlite3_result_int(ctx, static_cast<unsigned char>(s[0]));
}

template <bool Greatest>
void fnGreatest(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  int best = 0;
  for (int i = 0; i < argc; ++i)
    if (isNull(argv[i])) return sqlite3_result_null(ctx);
  for (int i = 1; i < argc; ++i) {
    int ta = sqlite3_value_type(argv[best]), tb = sqlite3_value_type(argv[i]);
    int cmp;
    if ((ta == SQLITE_INTEGER || ta == SQLITE_FLOAT) &&
        (tb == SQLITE_INTEGER || tb == SQLITE_FLOAT)) {
      double a = sqlite3_value_double(argv[best]), b = sqlite3_value_double(argv[i]);
      cmp = a < b ? -1 : (a > b ? 1 : 0);
    } else {
      std::string a = textValue(argv[best]), b = textValue(argv[i]);
      cmp = a.compare(b);
    }
    if (Greatest ? cmp < 0 : cmp > 0) best = i;
  }
  sqlite3_result_value(ctx, argv[best]);
}

void fnSysdate(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_int64(ctx, currentDate(sessionOf(ctx)));
}

void fnUser(sqlite3_context* ctx, int, sqlite3_value**) { resultText(ctx, sessionOf(ctx).user); }

void fnLimitMin(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t a = sqlite3_value_int64(argv[0]), b = sqlite3_value_int64(argv[1]);
  if (a < 0) return sqlite3_result_int64(ctx, b);
  if (b < 0) return sqlite3_result_int64(ctx, a);
  sqlite3_result_int64(ctx, std::min(a, b));
}

// ---- storing -------------------------------------------------------------------------------

void fnStoreNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  Num n;
  if (int32_t rc = numberOf(argv[0], n)) return raise(ctx, rc);
  int64_t precision = sqlite3_value_int64(argv[1]);
  int64_t scale = sqlite3_value_int64(argv[2]);
  if (precision <= 0 || scale == -127) return resultNumber(ctx, n);
  double v = n.real();
  if (!(n.isInt && scale >= 0)) v = roundDecimal(v, scale, false);
  double limit = std::pow(10.0, static_cast<double>(precision - scale));
  if (std::fabs(n.isInt && scale >= 0 ? static_cast<double>(n.i) : v) >= limit)
    return raise(ctx, 1438);
  if (n.isInt && scale >= 0) return sqlite3_result_int64(ctx, n.i);
  resultNumber(ctx, v);
}

void fnStoreDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  int64_t d;
  if (!dateOf(ctx, argv[0], d)) return;
  sqlite3_result_int64(ctx, d);
}

void fnStoreChar(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  std::string s = textValue(argv[0]);
  if (s.empty()) return sqlite3_result_null(ctx);
  size_t n = static_cast<size_t>(sqlite3_value_int64(argv[1]));
  if (s.size() > n) {
    // Trailing blanks beyond the width are dropped, as Oracle does for CHAR.
    size_t e = s.find_last_not_of(' ');
    if (e == std::string::npos || e + 1 > n) return raise(ctx, 1401);
    s.resize(e + 1);
  }
  s.resize(n, ' ');
  resultText(ctx, s);
}

void fnStoreText(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) return hexText(ctx, argv[0]);
  std::string s = textValue(argv[0]);
  int64_t n = sqlite3_value_int64(argv[1]);
  if (n > 0 && static_cast<int64_t>(s.size()) > n) return raise(ctx, 1401);
  resultText(ctx, s);
}

void fnStoreRaw(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  int64_t n = sqlite3_value_int64(argv[1]);
  if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
    int len = sqlite3_value_bytes(argv[0]);
    if (len == 0) return sqlite3_result_null(ctx);
    if (n > 0 && len > n) return raise(ctx, 1401);
    return sqlite3_result_value(ctx, argv[0]);
  }
  std::string s = textValue(argv[0]);
  if (s.empty()) return sqlite3_result_null(ctx);
  std::string bytes;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  size_t i = 0;
  if (s.size() % 2) {
    int v = hex(s[0]);
    if (v < 0) return raise(ctx, 1465);
    bytes += static_cast<char>(v);
    i = 1;
  }
  for (; i < s.size(); i += 2) {
    int hi = hex(s[i]), lo = hex(s[i + 1]);
    if (hi < 0 || lo < 0) return raise(ctx, 1465);
    bytes += static_cast<char>(hi * 16 + lo);
  }
  if (n > 0 && static_cast<int64_t>(bytes.size()) > n) return raise(ctx, 1401);
  sqlite3_result_blob(ctx, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

// The value of a single-row subquery: more than one row is ORA-01427.
struct OneRow {
  int64_t rows;
  sqlite3_value* value;
};

void oneStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* state = static_cast<OneRow*>(sqlite3_aggregate_context(ctx, sizeof(OneRow)));
  if (state == nullptr) return sqlite3_result_error_nomem(ctx);
  if (++state->rows > 1) return raise(ctx, 1427);
  state->value = sqlite3_value_dup(argv[0]);
  if (state->value == nullptr) sqlite3_result_error_nomem(ctx);
}

void oneFinal(sqlite3_context* ctx) {
  auto* state = static_cast<OneRow*>(sqlite3_aggregate_context(ctx, 0));
  if (state == nullptr || state->value == nullptr) return sqlite3_result_null(ctx);
  sqlite3_result_value(ctx, state->value);
  sqlite3_value_free(state->value);
  state->value = nullptr;
}

// ora_raise(code): raises ORA-code (a condition found while the statement runs).
void fnRaise(sqlite3_context* ctx, int, sqlite3_value** argv) {
  raise(ctx, static_cast<int32_t>(sqlite3_value_int64(argv[0])));
}

struct FunctionEntry {
  const char* name;
  int argc;  // -1: any
  void (*fn)(sqlite3_context*, int, sqlite3_value**);
  bool deterministic;
};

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
    {"ora_number", 1, fnNumber, true},
    {"ora_div", 2, fnDiv, true},
    {"ora_mod", 2, fnMod, true},
    {"ora_power", 2, fnPower, true},
    {"ora_abs", 1, fnMath<0>, true},
    {"ora_sign", 1, fnMath<1>, true},
    {"ora_ceil", 1, fnMath<2>, true},
    {"ora_floor", 1, fnMath<3>, true},
    {"ora_sqrt", 1, fnMath<4>, true},
    {"ora_round", 1, fnRound<false>, true},
    {"ora_round", 2, fnRound<false>, true},
    {"ora_trunc", 1, fnRound<true>, true},
    {"ora_trunc", 2, fnRound<true>, true},
    {"ora_date_add", 2, fnDateAdd, false},
    {"ora_date_diff", 2, fnDateDiff, false},
    {"ora_trunc_date", 1, fnTruncDate<false>, false},
    {"ora_trunc_date", 2, fnTruncDate<false>, false},
    {"ora_round_date", 1, fnTruncDate<true>, false},
    {"ora_round_date", 2, fnTruncDate<true>, false},
    {"ora_add_months", 2, fnAddMonths, false},
    {"ora_last_day", 1, fnLastDay, false},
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
    {"ora_limit_min", 2, fnLimitMin, true},
    {"ora_raise", 1, fnRaise, false},
    {"ora_store_number", 3, fnStoreNumber, true},
    {"ora_store_date", 1, fnStoreDate, false},
    {"ora_store_char", 2, fnStoreChar, true},
    {"ora_store_text", 2, fnStoreText, true},
    {"ora_store_raw", 2, fnStoreRaw, true},
};

}  // namespace

int registerFunctions(sqlite3* db, SessionContext* context) {
  for (const FunctionEntry& f : kFunctions) {
    int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
    int rc = sqlite3_create_function_v2(db, f.name, f.argc, flags, context, f.fn, nullptr, nullptr,
                                        nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return sqlite3_create_function_v2(db, "ora_one", 1, SQLITE_UTF8, context, nullptr, oneStep,
                                    oneFinal, nullptr);
}

}  // namespace ociw32::sql
