// Stored value forms, the calendar, and the date and number text conversions. Nothing here
// allocates or depends on the C locale: the fetch path calls these once per value.
#include "storage.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "decimal.h"
#include "frontend.h"

namespace ociw32::sql {

// The builders from here to dateType fill OraType in the order code, size, precision, scale and a
// final flag. Types without a precision pass 0 for both numeric attributes.
OraType varchar2Type(int32_t n) {
  return OraType{kTypeVarchar2, n, 0, 0, true};
}
OraType charType(int32_t n) {
  return OraType{kTypeChar, n, 0, 0, true};
}
// The size is fixed at 22 whatever the precision, because that is the longest stored form of an
// Oracle NUMBER. Precision and scale are kept as given, without a range check.
OraType numberType(int16_t precision, int16_t scale) {
  return OraType{kTypeNumber, 22, precision, scale, true};
}
OraType integerType() {
  return numberType(38, 0);
}
// Scale -127 is Oracle's marker for a floating NUMBER, and 126 is then a precision in binary
// digits, not decimal ones. Code that reads the scale as a count of decimal places must test for
// this value first.
OraType floatType() {
  return numberType(126, -127);
}
OraType dateType() {
  return OraType{kTypeDate, 7, 0, 0, true};
}

// Several Oracle types share one declaration, so the original type code can't be recovered from
// the result. Character types, LONG, ROWID and unknown codes all end in the default branch as
// ORA_TEXT.
const char* physicalDeclaration(const OraType& type) {
  switch (type.code) {
    case kTypeNumber:
      return "ORA_NUMBER";
    case kTypeDate:
      return "ORA_DATE";
    case kTypeRaw:
    case kTypeLongRaw:
      return "BLOB";
    default:
      return "ORA_TEXT";
  }
}

// Two codes with the same nonzero answer belong to the same group, for example VARCHAR2 and ROWID
// are both 2. 0 means the code is not known here, so two unknown codes also compare equal, and a
// caller has to treat 0 apart.
int typeFamily(int16_t code) {
  switch (code) {
    case kTypeNumber:
      return 1;
    case kTypeVarchar2:
    case kTypeChar:
    case kTypeLong:
    case kTypeRowid:
    case kTypeMlsLabel:
      return 2;
    case kTypeDate:
      return 3;
    case kTypeRaw:
    case kTypeLongRaw:
      return 4;
    default:
      return 0;
  }
}

const char* typeName(int16_t code) {
  switch (code) {
    case kTypeVarchar2:
      return "VARCHAR2";
    case kTypeNumber:
      return "NUMBER";
    case kTypeLong:
      return "LONG";
    case kTypeRowid:
      return "ROWID";
    case kTypeDate:
      return "DATE";
    case kTypeRaw:
      return "RAW";
    case kTypeLongRaw:
      return "LONG RAW";
    case kTypeChar:
      return "CHAR";
    case kTypeMlsLabel:
      return "MLSLABEL";
    default:
      return "UNDEFINED";
  }
}

// ---- calendar --------------------------------------------------------------------------------

namespace {

constexpr int64_t kGregorianStart = 2299161;  // 15 October 1582

// C++ division truncates toward zero, so a quotient with a remainder and operands of opposite sign
// is one too high. For example -1 / 4 gives 0, and the correction turns it into -1. Dates before
// day 0 depend on this.
int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0)))
    --q;
  return q;
}

// The year is shifted to begin in March, so the leap day falls at its end and the month lengths
// follow one formula. January and February get a = 1 and count as months 10 and 11 of the year
// before. For 1 January 2000, y2 is 6799 and m2 is 10, base is 1 + 306 + 2481635 + 1699 = 2483641,
// and the Gregorian terms -67 + 16 - 32045 give 2451545.
int64_t jdnFromAstronomical(int64_t y, int64_t m, int64_t d, bool gregorian) {
  int64_t a = (14 - m) / 12;
  int64_t y2 = y + 4800 - a;
  int64_t m2 = m + 12 * a - 3;
  int64_t base = d + (153 * m2 + 2) / 5 + 365 * y2 + floorDiv(y2, 4);
  if (gregorian)
    return base - floorDiv(y2, 100) + floorDiv(y2, 400) - 32045;
  // The Julian calendar has a leap year every four years without exception, so the century terms
  // fall away and only the constant differs.
  return base - 32083;
}

// The month must already be 1 to 12, since it indexes the table directly. isValidCivilDate checks
// that before it calls here.
int32_t daysInMonth(int32_t year, int32_t month) {
  static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month != 2)
    return kDays[month - 1];
  int32_t y = year < 0 ? year + 1 : year;  // astronomical
  bool leap;
  if (year < 1582 || (year == 1582)) {
    // Adding 4 and taking the remainder again keeps the result in 0 to 3 for negative years. Year
    // -1 (1 BC) becomes 0 and is a leap year. 1582 is on this side because its February came
    // before the October switch.
    leap = (y % 4 + 4) % 4 == 0;
  } else {
    leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  }
  return leap ? 29 : 28;
}

}  // namespace

// Years are civil: -1 is 1 BC and there is no year 0, so negative years move up by one for the
// arithmetic. 4 October 1582 gives 2299160 and 15 October gives 2299161, so the count has no gap.
// Nothing is validated here; year 0 would give the same days as year -1.
int64_t julianDayNumber(int32_t year, int32_t month, int32_t day) {
  int64_t y = year < 0 ? year + 1 : year;
  bool gregorian = year > 1582 || (year == 1582 && (month > 10 || (month == 10 && day >= 15)));
  return jdnFromAstronomical(y, month, day, gregorian);
}

// This is the inverse of julianDayNumber, and it sets only day, month and year; civilFromDateValue
// adds the time. For 2451545, f becomes 2452959, e is 9811839, g is 306 and h is 1532, which gives
// day 1, month 1 and year 6715 - 4716 + 1 = 2000.
CivilDate civilFromJulianDay(int64_t jdn) {
  int64_t f = jdn + 1401;
  // From the switch on, the century leap days that the Gregorian calendar drops are added back, so
  // the four-year cycle of 1461 days below holds for both calendars. For 2451545 the term is 51 -
  // 38 = 13 days.
  if (jdn >= kGregorianStart)
    f += (((4 * jdn + 274277) / 146097) * 3) / 4 - 38;
  int64_t e = 4 * f + 3;
  int64_t g = (e % 1461) / 4;
  int64_t h = 5 * g + 2;
  CivilDate out;
  out.day = static_cast<int32_t>((h % 153) / 5 + 1);
  out.month = static_cast<int32_t>(((h / 153 + 2) % 12) + 1);
  int64_t y = e / 1461 - 4716 + (12 + 2 - out.month) / 12;
  // Astronomical year 0 is 1 BC, so zero and negative results move down by one, undoing the shift
  // in julianDayNumber.
  out.year = static_cast<int32_t>(y <= 0 ? y - 1 : y);
  return out;
}

// The test order matters: the month range is settled before daysInMonth uses it as an index.
bool isValidCivilDate(int32_t year, int32_t month, int32_t day) {
  if (year == 0 || year < -4712 || year > 9999)
    return false;
  if (month < 1 || month > 12 || day < 1)
    return false;
  if (day > daysInMonth(year, month))
    return false;
  // 4 October 1582 was followed by 15 October. Without this test the ten days between would be
  // counted as Julian dates and land on the same day numbers as real dates: 5 October would equal
  // 15 October.
  if (year == 1582 && month == 10 && day > 4 && day < 15)
    return false;
  return true;
}

// A date is one count of seconds from midnight of Julian day 0, so values compare and subtract as
// plain integers. The fields are not checked; an hour of 24 would simply run into the next day.
int64_t dateValue(const CivilDate& date) {
  return julianDayNumber(date.year, date.month, date.day) * kSecondsPerDay + date.hour * 3600 +
         date.minute * 60 + date.second;
}

// Floor division keeps secs within 0 to 86399 even for a negative value. With plain truncation the
// time of day would come out negative.
CivilDate civilFromDateValue(int64_t value) {
  int64_t jdn = floorDiv(value, kSecondsPerDay);
  int64_t secs = value - jdn * kSecondsPerDay;
  CivilDate out = civilFromJulianDay(jdn);
  out.hour = static_cast<int32_t>(secs / 3600);
  out.minute = static_cast<int32_t>((secs / 60) % 60);
  out.second = static_cast<int32_t>(secs % 60);
  return out;
}

// The upper bound is the first second after the last allowed day and is excluded, so 23:59:59 on
// that day still passes.
bool isValidDateValue(int64_t value) {
  return value >= kMinDateJdn * kSecondsPerDay && value < (kMaxDateJdn + 1) * kSecondsPerDay;
}

// ---- date formats ----------------------------------------------------------------------------

namespace {

// The names must stay in upper case and in calendar order. startsWithNoCase folds only the input
// text, and both writing and reading use the position as month - 1. The first three letters also
// serve as the abbreviation.
const char* const kMonthNames[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                   "MAY",       "JUNE",     "JULY",     "AUGUST",
                                   "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
// Monday comes first because Julian day number modulo 7 is 0 on a Monday, and formatPiece uses
// that remainder as the index.
const char* const kDayNames[] = {"MONDAY", "TUESDAY",  "WEDNESDAY", "THURSDAY",
                                 "FRIDAY", "SATURDAY", "SUNDAY"};

// The numeric values are used: prepareDateFormat stores them in a byte, and parseDate turns them
// into bit numbers as 7 + value, modulo 64. A value of 58 or more would wrap onto the bits that
// parseDate reserves for year, month, weekday, hour and the AM and BC markers.
enum class Element {
  Literal,  // text copied as is (punctuation or quoted text)
  Yyyy,
  Syyyy,
  Yyy,
  Yy,
  Y,
  Rrrr,
  Rr,
  Y_comma_yyy,
  Mm,
  Mon,
  Month,
  Rm,
  Dd,
  Ddd,
  D,
  Dy,
  Day,
  J,
  Hh,
  Hh24,
  Mi,
  Ss,
  Sssss,
  Am,
  AmDots,
  Bc,
  BcDots,
  Fm,
  Q,
  Ww,
  W,
  Iw,
  Iyyy,
  Iyy,
  Iy,
  I,
  Year,
  Syear,
  Cc,
  Scc,
  Fx,
  Invalid,
};

// A suffix of a number element: TH (ordinal), SP (spelled), SPTH / THSP (spelled ordinal).
enum class Suffix : uint8_t { None, Th, Sp, SpTh };

// Letter case of a word element: from the first two letters as written.
enum class Case { Upper, Capital, Lower };

// The text is a view, not a copy: it points into the format string, or into DateFormat::text for a
// prepared format. A token must not outlive the buffer it was read from.
struct Token {
  Element element = Element::Invalid;
  Case letterCase = Case::Upper;
  Suffix suffix = Suffix::None;
  Case suffixCase = Case::Upper;  // of TH as written
  std::string_view text;          // literal text (quotes removed)
  bool quoted = false;
};

// Only s is folded to upper case, so the prefix has to be passed in upper case already. Folding is
// plain ASCII and leaves other bytes as they are. An empty prefix matches anything.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size())
    return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i];
    if (a >= 'a' && a <= 'z')
      a = static_cast<char>(a - 32);
    if (a != prefix[i])
      return false;
  }
  return true;
}

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// nextToken takes the first entry that matches, so a name has to stand before each name that is
// its own beginning: MONTH before MON, IY before I. Several spellings share an element: AM and PM
// are one, because the hour and not the format decides which is written.
struct ElementName {
  const char* name;
  Element element;
};

// Longest names first so that a shorter name never hides a longer one.
constexpr ElementName kElements[] = {
    {"SYYYY", Element::Syyyy}, {"Y,YYY", Element::Y_comma_yyy},
    {"SYEAR", Element::Syear}, {"YEAR", Element::Year},
    {"IYYY", Element::Iyyy},   {"IYY", Element::Iyy},
    {"SSSSS", Element::Sssss}, {"MONTH", Element::Month},
    {"YYYY", Element::Yyyy},   {"RRRR", Element::Rrrr},
    {"HH24", Element::Hh24},   {"HH12", Element::Hh},
    {"A.M.", Element::AmDots}, {"P.M.", Element::AmDots},
    {"B.C.", Element::BcDots}, {"A.D.", Element::BcDots},
    {"YYY", Element::Yyy},     {"MON", Element::Mon},
    {"SCC", Element::Scc},     {"DDD", Element::Ddd},
    {"DAY", Element::Day},     {"YY", Element::Yy},
    {"RR", Element::Rr},       {"MM", Element::Mm},
    {"RM", Element::Rm},       {"DD", Element::Dd},
    {"DY", Element::Dy},       {"HH", Element::Hh},
    {"MI", Element::Mi},       {"SS", Element::Ss},
    {"AM", Element::Am},       {"PM", Element::Am},
    {"BC", Element::Bc},       {"AD", Element::Bc},
    {"FM", Element::Fm},       {"FX", Element::Fx},
    {"CC", Element::Cc},       {"WW", Element::Ww},
    {"IW", Element::Iw},       {"Y", Element::Y},
    {"D", Element::D},         {"J", Element::J},
    {"Q", Element::Q},         {"W", Element::W},
    {"IY", Element::Iy},       {"I", Element::I},
};

// The elements written as numbers, which take TH and SP.
bool takesSuffix(Element e) {
  switch (e) {
    case Element::Yyyy:
    case Element::Syyyy:
    case Element::Yyy:
    case Element::Yy:
    case Element::Y:
    case Element::Rrrr:
    case Element::Rr:
    case Element::Mm:
    case Element::Dd:
    case Element::Ddd:
    case Element::D:
    case Element::J:
    case Element::Hh:
    case Element::Hh24:
    case Element::Mi:
    case Element::Ss:
    case Element::Sssss:
    case Element::Q:
    case Element::Ww:
    case Element::W:
    case Element::Iw:
    case Element::Iyyy:
    case Element::Iyy:
    case Element::Iy:
    case Element::I:
    case Element::Cc:
    case Element::Scc:
      return true;
    default:
      return false;
  }
}

// Reads the next format token; answers false at the end.
bool nextToken(std::string_view format, size_t& pos, Token& token) {
  if (pos >= format.size())
    return false;
  char c = format[pos];
  token = Token{};
  if (c == '"') {
    // A quote has no escape form: the text runs to the next quote. If there is none, the whole
    // rest of the format becomes one Invalid token.
    size_t end = format.find('"', pos + 1);
    if (end == std::string_view::npos) {
      token.element = Element::Invalid;
      pos = format.size();
      return true;
    }
    token.element = Element::Literal;
    token.quoted = true;
    token.text = format.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    return true;
  }
  // A character that is neither letter nor digit becomes a literal of its own, so "--" yields two
  // tokens. A digit goes on to the element search, where no name starts with one, and so ends as
  // Invalid.
  if (!isAlpha(c) && !isDigit(c)) {
    token.element = Element::Literal;
    token.text = format.substr(pos, 1);
    ++pos;
    return true;
  }
  std::string_view rest = format.substr(pos);
  for (const ElementName& e : kElements) {
    if (startsWithNoCase(rest, e.name)) {
      size_t n = std::strlen(e.name);
      token.element = e.element;
      token.text = rest.substr(0, n);
      // The first two letters choose the case: MONTH, Month and month give "MARCH", "March" and
      // "march". Names whose second character is not a letter, such as A.M. or Y,YYY, and single
      // letters fall to the branch below and can't be Capital.
      if (n >= 2 && isAlpha(rest[0]) && isAlpha(rest[1])) {
        bool firstUpper = rest[0] >= 'A' && rest[0] <= 'Z';
        bool secondUpper = rest[1] >= 'A' && rest[1] <= 'Z';
        token.letterCase = !firstUpper ? Case::Lower : (secondUpper ? Case::Upper : Case::Capital);
      } else if (isAlpha(rest[0])) {
        token.letterCase = (rest[0] >= 'A' && rest[0] <= 'Z') ? Case::Upper : Case::Lower;
      }
      pos += n;
      if (takesSuffix(e.element)) {
        rest = format.substr(pos);
        char first = rest.empty() ? 'x' : rest[0];
        // The four-letter forms are tried first because SP and TH are their beginnings. Suffixes
        // are taken greedily: in DDTHH24 the TH goes to DD, and the remaining H24 is Invalid, so a
        // bare T there needs quotes.
        if (startsWithNoCase(rest, "SPTH") || startsWithNoCase(rest, "THSP")) {
          token.suffix = Suffix::SpTh;
          pos += 4;
        } else if (startsWithNoCase(rest, "SP")) {
          token.suffix = Suffix::Sp;
          pos += 2;
        } else if (startsWithNoCase(rest, "TH")) {
          token.suffix = Suffix::Th;
          token.suffixCase = first == 't' ? Case::Lower : Case::Upper;
          pos += 2;
        }
      }
      return true;
    }
  }
  token.element = Element::Invalid;
  pos = format.size();
  return true;
}

// Bounded output: counts everything, writes what fits.
struct Writer {
  char* out;
  size_t capacity;
  size_t length = 0;
  // One byte is held back for the terminator, while length grows even when nothing is stored. With
  // capacity 4 and "12345" the buffer gets "123" and length reaches 5.
  void put(char c) {
    if (out && length + 1 < capacity)
      out[length] = c;
    ++length;
  }
  void put(std::string_view s) {
    for (char c : s)
      put(c);
  }
  // The width counts digits only and the sign is extra: -5 at width 2 gives "-05". A number longer
  // than the width is written in full.
  void number(int64_t v, int width) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v < 0 ? -v : v);
    int n = static_cast<int>(r.ptr - buf);
    if (v < 0)
      put('-');
    for (int i = n; i < width; ++i)
      put('0');
    put(std::string_view(buf, static_cast<size_t>(n)));
  }
  // Answers the full length without the terminator, so a result of capacity or more tells the
  // caller that the text was cut. With a null buffer this still measures the text.
  int32_t finish() {
    if (out && capacity > 0)
      out[length < capacity ? length : capacity - 1] = '\0';
    return static_cast<int32_t>(length);
  }
};

// The word must be in upper case; characters other than letters pass unchanged, so "A.M." becomes
// "a.m.". maxLen 0 means no cut, and padTo counts the characters left after the cut.
void putWord(Writer& w, const char* word, Case c, size_t padTo, size_t maxLen = 0) {
  size_t n = std::strlen(word);
  if (maxLen && n > maxLen)
    n = maxLen;
  for (size_t i = 0; i < n; ++i) {
    char ch = word[i];
    bool letter = ch >= 'A' && ch <= 'Z';
    if (letter && (c == Case::Lower || (c == Case::Capital && i > 0)))
      ch = static_cast<char>(ch + 32);
    w.put(ch);
  }
  for (size_t i = n; i < padTo; ++i)
    w.put(' ');
}

}  // namespace

namespace {

// The parts of one DATE value every element is written from.
struct DateParts {
  CivilDate d;
  int64_t jdn;
  int64_t secs;
  int32_t absYear;
  // The day number should not be negative, because formatPiece takes jdn % 7 as an index into
  // kDayNames.
  explicit DateParts(int64_t value) {
    d = civilFromDateValue(value);
    jdn = floorDiv(value, kSecondsPerDay);
    secs = value - jdn * kSecondsPerDay;
    absYear = d.year < 0 ? -d.year : d.year;
  }
};

// A number in English words, upper case: "TWENTY-THREE", "ONE HUNDRED FIVE".
std::string spelled(int64_t n) {
  static const char* const kSmall[] = {"ZERO",    "ONE",     "TWO",       "THREE",    "FOUR",
                                       "FIVE",    "SIX",     "SEVEN",     "EIGHT",    "NINE",
                                       "TEN",     "ELEVEN",  "TWELVE",    "THIRTEEN", "FOURTEEN",
                                       "FIFTEEN", "SIXTEEN", "SEVENTEEN", "EIGHTEEN", "NINETEEN"};
  static const char* const kTens[] = {"",      "",      "TWENTY",  "THIRTY", "FORTY",
                                      "FIFTY", "SIXTY", "SEVENTY", "EIGHTY", "NINETY"};
  if (n < 0)
    return "MINUS " + spelled(-n);
  if (n < 20)
    return kSmall[n];
  if (n < 100)
    return std::string(kTens[n / 10]) + (n % 10 ? std::string("-") + kSmall[n % 10] : "");
  struct Scale {
    int64_t size;
    const char* name;
  };
  static const Scale kScales[] = {
      {1000000000, "BILLION"}, {1000000, "MILLION"}, {1000, "THOUSAND"}, {100, "HUNDRED"}};
  // The units must stay in descending order, since the first one that fits is taken. Anything from
  // 100 up matches at least HUNDRED, so the loop returns for each value that gets this far.
  for (const Scale& sc : kScales) {
    if (n >= sc.size) {
      std::string out = spelled(n / sc.size) + " " + sc.name;
      if (n % sc.size)
        out += " " + spelled(n % sc.size);
      return out;
    }
  }
  return "";
}

// The spelled ordinal: "TWENTY-FIRST", "TWELFTH", "ONE HUNDREDTH".
std::string spelledOrdinal(int64_t n) {
  std::string s = spelled(n);
  size_t cut = s.find_last_of(" -");
  std::string head = cut == std::string::npos ? "" : s.substr(0, cut + 1);
  std::string last = cut == std::string::npos ? s : s.substr(cut + 1);
  struct Irregular {
    const char* word;
    const char* ordinal;
  };
  static const Irregular kIrregular[] = {
      {"ONE", "FIRST"},    {"TWO", "SECOND"}, {"THREE", "THIRD"},   {"FIVE", "FIFTH"},
      {"EIGHT", "EIGHTH"}, {"NINE", "NINTH"}, {"TWELVE", "TWELFTH"}};
  for (const Irregular& i : kIrregular)
    if (last == i.word)
      return head + i.ordinal;
  if (last.back() == 'Y')
    return head + last.substr(0, last.size() - 1) + "IETH";
  return head + last + "TH";
}

// A year in words as it is read: "NINETEEN NINETY-EIGHT", "TWO THOUSAND FIVE".
std::string spelledYear(int64_t y) {
  if (y < 100)
    return spelled(y);
  int64_t high = y / 100, low = y % 100;
  // Years such as 2005 are read as a plain number, because the split form would be "TWENTY FIVE".
  // 2010 does take the split and gives "TWENTY TEN", while 1900 goes to the next test as "NINETEEN
  // HUNDRED".
  if (high % 10 == 0 && low < 10)
    return spelled(y);
  if (low == 0)
    return spelled(high) + " HUNDRED";
  return spelled(high) + " " + spelled(low);
}

// Upper-case words in the element's letter case: "Twenty-One" for Capital.
void putWords(Writer& w, const std::string& words, Case c) {
  bool start = true;
  for (char ch : words) {
    bool letter = ch >= 'A' && ch <= 'Z';
    if (letter && (c == Case::Lower || (c == Case::Capital && !start)))
      ch = static_cast<char>(ch + 32);
    w.put(ch);
    // A blank or hyphen makes the following letter the start of a new word. The flag uses the test
    // made before ch was changed to lower case.
    start = !letter;
  }
}

// A number element's value with its suffix: padded digits, then TH; or spelled out.
void putNumber(Writer& w, const Token& t, int64_t value, int width) {
  // Spelled forms ignore the width and take their case from the element itself, so Ddsp gives
  // "Twenty-Three" for 23.
  if (t.suffix == Suffix::Sp)
    return putWords(w, spelled(value), t.letterCase);
  if (t.suffix == Suffix::SpTh)
    return putWords(w, spelledOrdinal(value), t.letterCase);
  w.number(value, width);
  if (t.suffix != Suffix::Th)
    return;
  // 11, 12 and 13 take TH although they end in 1, 2 and 3, so the last two digits are tested
  // first: 12 gives "12TH", but 22 gives "22ND" and 112 gives "112TH".
  int64_t last2 = value % 100, last = value % 10;
  const char* th = last2 >= 11 && last2 <= 13
                       ? "TH"
                       : (last == 1 ? "ST" : (last == 2 ? "ND" : (last == 3 ? "RD" : "TH")));
  putWord(w, th, t.suffixCase, 0);
}

// The ISO week of a day (weeks from Monday; week 1 holds the year's first Thursday).
int64_t isoWeek(int64_t jdn) {
  // A week belongs to the year that holds its Thursday, so the day is first moved there. 1 January
  // 2000 is day 2451545 with remainder 5; its Thursday is 2451543, 30 December 1999, which is 363
  // days after 1 January 1999, and 363 / 7 + 1 gives week 52.
  int64_t thursday = jdn - jdn % 7 + 3;  // jdn % 7 is 0 on Mondays
  CivilDate c = civilFromJulianDay(thursday);
  return (thursday - julianDayNumber(c.year, 1, 1)) / 7 + 1;
}

// The ISO year of a day: the year of its week's Thursday.
int32_t isoYear(int64_t jdn) {
  return civilFromJulianDay(jdn - jdn % 7 + 3).year;
}

// Writes one element; answers false for an invalid one.
bool formatPiece(Writer& w, const Token& t, const DateParts& p, bool& fm) {
  const CivilDate& d = p.d;
  const int64_t jdn = p.jdn;
  const int64_t secs = p.secs;
  const int32_t absYear = p.absYear;
  {
    int width2 = fm ? 1 : 2;
    switch (t.element) {
      case Element::Literal:
        w.put(t.text);
        break;
      case Element::Fm:
        fm = !fm;
        break;
      case Element::Syyyy:
        // The sign position is filled for AD years too, with a blank, and FM does not remove it.
        // YYYY below writes a BC year without a sign.
        w.put(d.year < 0 ? '-' : ' ');
        putNumber(w, t, absYear, fm ? 1 : 4);
        break;
      case Element::Yyyy:
      case Element::Rrrr:
        putNumber(w, t, absYear, fm ? 1 : 4);
        break;
      case Element::Y_comma_yyy:
        // The three digits after the comma are padded even under FM, since 2005 must read "2,005"
        // and not "2,5".
        w.number(absYear / 1000, 1);
        w.put(',');
        w.number(absYear % 1000, 3);
        break;
      case Element::Yyy:
        putNumber(w, t, absYear % 1000, fm ? 1 : 3);
        break;
      case Element::Yy:
      case Element::Rr:
        putNumber(w, t, absYear % 100, width2);
        break;
      case Element::Y:
        putNumber(w, t, absYear % 10, 1);
        break;
      case Element::Mm:
        putNumber(w, t, d.month, width2);
        break;
      case Element::Mon:
        putWord(w, kMonthNames[d.month - 1], t.letterCase, 0, 3);
        break;
      case Element::Month:
        // Nine is the length of the longest month name, SEPTEMBER, so columns line up. The day
        // names use the same width for WEDNESDAY, and Roman months use four for VIII.
        putWord(w, kMonthNames[d.month - 1], t.letterCase, fm ? 0 : 9);
        break;
      case Element::Rm: {
        static const char* const kRoman[] = {"I",   "II",   "III", "IV", "V",  "VI",
                                             "VII", "VIII", "IX",  "X",  "XI", "XII"};
        putWord(w, kRoman[d.month - 1], t.letterCase, fm ? 0 : 4);
        break;
      }
      case Element::Dd:
        putNumber(w, t, d.day, width2);
        break;
      case Element::Ddd: {
        // Counting by day numbers takes the calendar switch into account: 15 October 1582 is day
        // 278, directly after 4 October as day 277.
        int64_t first = julianDayNumber(d.year, 1, 1);
        putNumber(w, t, jdn - first + 1, fm ? 1 : 3);
        break;
      }
      case Element::D:
        // The day number is shifted by one because its remainder starts at Monday. A Saturday has
        // remainder 5 and gives 6 + 1 = 7; a Sunday has 6, wraps to 0 and gives 1.
        putNumber(w, t, ((jdn + 1) % 7) + 1, 1);  // Sunday is 1
        break;
      case Element::Dy:
        putWord(w, kDayNames[jdn % 7], t.letterCase, 0, 3);
        break;
      case Element::Day:
        putWord(w, kDayNames[jdn % 7], t.letterCase, fm ? 0 : 9);
        break;
      case Element::J:
        putNumber(w, t, jdn, fm ? 1 : 7);
        break;
      case Element::Hh: {
        // Midnight and noon both leave 0 and are shown as 12, while 13 becomes 1.
        int h = d.hour % 12;
        putNumber(w, t, h == 0 ? 12 : h, width2);
        break;
      }
      case Element::Hh24:
        putNumber(w, t, d.hour, width2);
        break;
      case Element::Mi:
        putNumber(w, t, d.minute, width2);
        break;
      case Element::Ss:
        putNumber(w, t, d.second, width2);
        break;
      case Element::Sssss:
        putNumber(w, t, secs, fm ? 1 : 5);
        break;
      case Element::Am:
        putWord(w, d.hour < 12 ? "AM" : "PM", t.letterCase, 0);
        break;
      case Element::AmDots:
        putWord(w, d.hour < 12 ? "A.M." : "P.M.", t.letterCase, 0);
        break;
      case Element::Bc:
        putWord(w, d.year < 0 ? "BC" : "AD", t.letterCase, 0);
        break;
      case Element::BcDots:
        putWord(w, d.year < 0 ? "B.C." : "A.D.", t.letterCase, 0);
        break;
      case Element::Fx:
        break;  // exact matching: for reading dates
      case Element::Q:
        putNumber(w, t, (d.month - 1) / 3 + 1, 1);
        break;
      case Element::Ww: {
        int64_t first = julianDayNumber(d.year, 1, 1);
        // These weeks start on whatever weekday 1 January was, so days 1 to 7 of the year are week
        // 1. W does the same from the first of the month, and only IW follows Monday weeks.
        putNumber(w, t, (jdn - first) / 7 + 1, width2);
        break;
      }
      case Element::W:
        putNumber(w, t, (d.day - 1) / 7 + 1, 1);
        break;
      case Element::Iw:
        putNumber(w, t, isoWeek(jdn), width2);
        break;
      case Element::Iyyy:
      case Element::Iyy:
      case Element::Iy:
      case Element::I: {
        int32_t y = isoYear(jdn);
        int32_t a = y < 0 ? -y : y;
        int digits = t.element == Element::Iyyy  ? 4
                     : t.element == Element::Iyy ? 3
                     : t.element == Element::Iy  ? 2
                                                 : 1;
        // The modulus for IYYY is larger than a year in the DATE range, so the whole year remains.
        // The shorter forms keep their last digits: 1998 gives 998, 98 and 8.
        int32_t modulus = digits == 4 ? 1000000 : digits == 3 ? 1000 : digits == 2 ? 100 : 10;
        putNumber(w, t, a % modulus, fm ? 1 : digits);
        break;
      }
      case Element::Scc:
        w.put(d.year < 0 ? '-' : ' ');
        // Rounding up puts the last year of a century into it: 2000 gives 2099 / 100 = 20 and 2001
        // gives 21.
        putNumber(w, t, (absYear + 99) / 100, width2);
        break;
      case Element::Cc:
        putNumber(w, t, (absYear + 99) / 100, width2);
        break;
      case Element::Syear:
        if (d.year < 0)
          w.put('-');
        putWords(w, spelledYear(absYear), t.letterCase);
        break;
      case Element::Year:
        putWords(w, spelledYear(absYear), t.letterCase);
        break;
      case Element::Invalid:
        return false;
    }
  }
  return true;
}

}  // namespace

// Answers the full text length, or -1 for an invalid format. In that case the buffer still holds a
// terminated text of the elements before the bad one. The value itself is not range-checked.
int32_t formatDate(int64_t value, std::string_view format, char* out, size_t capacity) {
  Writer w{out, capacity};
  DateParts parts(value);
  bool fm = false;
  size_t pos = 0;
  Token t;
  while (nextToken(format, pos, t)) {
    if (!formatPiece(w, t, parts, fm)) {
      w.finish();
      return -1;
    }
  }
  return w.finish();
}

// Splits the format once, so that formatting many values needs no new search through the element
// names. After false, out holds only the items read so far and must not be used.
bool prepareDateFormat(std::string_view format, DateFormat& out) {
  out.count = 0;
  out.textUsed = 0;
  size_t pos = 0;
  Token t;
  while (nextToken(format, pos, t)) {
    if (t.element == Element::Invalid)
      return false;
    if (out.count >= DateFormat::kMaxItems)
      return false;
    // The text of each token is stored, also the name of an element such as YYYY, although writing
    // needs it only for literals. Every format character except quote marks and suffixes therefore
    // uses up buffer space.
    if (out.textUsed + t.text.size() > sizeof out.text)
      return false;
    DateFormat::Item& item = out.items[out.count++];
    item.element = static_cast<uint8_t>(t.element);
    // One byte carries three fields: bits 0 and 1 the letter case, bits 2 and 3 the suffix, bits 4
    // and 5 the suffix case. Ddth is Capital, Th and Lower, which packs to 1 + 4 + 32 = 37. The
    // prepared formatDate unpacks it with the same shifts.
    item.letterCase = static_cast<uint8_t>(static_cast<uint8_t>(t.letterCase) |
                                           static_cast<uint8_t>(t.suffix) << 2 |
                                           static_cast<uint8_t>(t.suffixCase) << 4);
    item.quoted = t.quoted;
    item.textOffset = out.textUsed;
    item.textLength = static_cast<uint16_t>(t.text.size());
    // The bytes are copied and items refer to them by offset, so the prepared format does not
    // depend on the caller's string staying alive.
    std::memcpy(out.text + out.textUsed, t.text.data(), t.text.size());
    out.textUsed = static_cast<uint16_t>(out.textUsed + t.text.size());
  }
  return true;
}

// The format must come from a prepareDateFormat call that answered true, because count, offsets
// and packed fields are used unchecked. Each item is turned back into a Token for formatPiece.
int32_t formatDate(int64_t value, const DateFormat& format, char* out, size_t capacity) {
  Writer w{out, capacity};
  DateParts parts(value);
  bool fm = false;
  for (uint16_t i = 0; i < format.count; ++i) {
    const DateFormat::Item& item = format.items[i];
    Token t;
    t.element = static_cast<Element>(item.element);
    t.letterCase = static_cast<Case>(item.letterCase & 3);
    t.suffix = static_cast<Suffix>((item.letterCase >> 2) & 3);
    t.suffixCase = static_cast<Case>((item.letterCase >> 4) & 3);
    t.quoted = item.quoted;
    t.text = std::string_view(format.text + item.textOffset, item.textLength);
    if (!formatPiece(w, t, parts, fm)) {
      w.finish();
      return -1;
    }
  }
  return w.finish();
}

namespace {

// Bytes outside ASCII count as separators too, since the letter and digit tests know only ASCII.
bool isSeparator(char c) {
  return !isAlpha(c) && !isDigit(c);
}

// Reads up to maxDigits digits (an optional sign when allowed). Answers 0 or an Oracle code.
int32_t readNumber(std::string_view text, size_t& pos, int maxDigits, int64_t& value,
                   bool allowSign = false) {
  // Leading blanks are skipped and don't count toward maxDigits. Reading stops at maxDigits even
  // if more digits follow, which is how YYYYMMDD splits "19980312" into 1998, 03 and 12.
  while (pos < text.size() && text[pos] == ' ')
    ++pos;
  bool negative = false;
  if (allowSign && pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // Input that ends here gives 1840, a letter gives 1858 and another character 1861. In these
  // cases value is left unchanged, though pos may have moved past blanks or a sign.
  if (pos >= text.size())
    return 1840;
  if (!isDigit(text[pos]))
    return isAlpha(text[pos]) ? 1858 : 1861;
  value = 0;
  int n = 0;
  while (pos < text.size() && n < maxDigits && isDigit(text[pos])) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++n;
  }
  if (negative)
    value = -value;
  return 0;
}

// Matches one of `names` (or its first `prefix` letters when prefix > 0) case-insensitively.
int matchName(std::string_view text, size_t& pos, const char* const* names, int count,
              size_t prefix) {
  std::string_view rest = text.substr(pos);
  // Full names first, then abbreviations, so MAY and MARCH both work.
  for (int i = 0; i < count; ++i) {
    // With a nonzero prefix this loop matches nothing, so MON reads three letters only, while
    // MONTH prefers the full name and accepts the abbreviation as well.
    if (prefix == 0 && startsWithNoCase(rest, names[i])) {
      pos += std::strlen(names[i]);
      return i;
    }
  }
  for (int i = 0; i < count; ++i) {
    // The abbreviation length is fixed at three, so each name needs at least three characters; MAY
    // just meets that. pos stays where it was when no name matches.
    std::string_view abbrev(names[i], 3);
    if (startsWithNoCase(rest, abbrev)) {
      pos += 3;
      return i;
    }
  }
  return -1;
}

}  // namespace

// Answers 0 or an Oracle error number, and value is meaningful only with 0. Parts the format
// leaves out default to the year and month of now, day 1 and midnight. Elements are collected
// first and combined after the loop, so their order in the format does not matter.
int32_t parseDate(std::string_view text, std::string_view format, int64_t now, int64_t& value) {
  CivilDate current = civilFromDateValue(now);
  int64_t year = current.year, month = current.month, day = 1;
  int64_t hour = 0, minute = 0, second = 0;
  int64_t julian = -1, dayOfYear = -1, secondsOfDay = -1;
  bool hour12 = false, pm = false, hasMeridian = false, bc = false;
  bool yearGiven = false;
  bool fx = false, fm = false;  // FX: the text matches the format exactly (FM toggles widths)
  uint64_t seenParts = 0;
  size_t pos = 0;
  size_t fpos = 0;
  Token t;
  while (nextToken(format, fpos, t)) {
    if (t.element == Element::Invalid)
      return 1821;
    if (t.element == Element::Fm) {
      fm = !fm;
      continue;
    }
    if (t.element == Element::Fx) {
      fx = true;
      continue;
    }
    // Elements and suffixes that only write dates.
    if (t.suffix != Suffix::None)
      return 1820;
    switch (t.element) {
      case Element::Q:
      case Element::Ww:
      case Element::W:
      case Element::Iw:
      case Element::Iyyy:
      case Element::Iyy:
      case Element::Iy:
      case Element::I:
      case Element::Cc:
      case Element::Scc:
      case Element::Year:
      case Element::Syear:
        return 1820;
      default:
        break;
    }
    // Each part of the date may be given once.
    if (t.element != Element::Literal) {
      // Alternative spellings of one part share a group, so YYYY together with RR fails with 1812.
      // Elements without a group get a bit of their own and fail with 1810 when repeated; DD and
      // DDD may therefore stand together.
      int group = 0, code = 1810;
      switch (t.element) {
        case Element::Yyyy:
        case Element::Syyyy:
        case Element::Yyy:
        case Element::Yy:
        case Element::Y:
        case Element::Rrrr:
        case Element::Rr:
        case Element::Y_comma_yyy:
          group = 1, code = 1812;
          break;
        case Element::Mm:
        case Element::Mon:
        case Element::Month:
        case Element::Rm:
          group = 2, code = 1816;
          break;
        case Element::D:
        case Element::Dy:
        case Element::Day:
          group = 3, code = 1817;
          break;
        case Element::Hh:
        case Element::Hh24:
          group = 4, code = 1813;
          break;
        case Element::Am:
        case Element::AmDots:
          group = 5;
          break;
        case Element::Bc:
        case Element::BcDots:
          group = 6;
          break;
        default:
          group = 7 + static_cast<int>(t.element);
          break;
      }
      uint64_t bit = uint64_t{1} << (group % 64);
      if (seenParts & bit)
        return code;
      seenParts |= bit;
    }
    // Under FX one punctuation character in the format stands for exactly that character in the
    // text.
    if (t.element == Element::Literal && fx && !t.quoted) {
      if (pos >= text.size() || text[pos] != t.text[0])
        return 1861;
      ++pos;
      continue;
    }
    if (t.element == Element::Literal) {
      if (t.quoted) {
        if (!startsWithNoCase(text.substr(pos), std::string_view()))
          return 1861;
        std::string_view rest = text.substr(pos);
        // Input that ended before the quoted text stops the loop, and the remaining parts keep
        // their defaults. Input that holds only a piece of it is a mismatch.
        if (rest.size() < t.text.size()) {
          if (rest.empty())
            break;
          return 1861;
        }
        for (size_t i = 0; i < t.text.size(); ++i) {
          char a = rest[i], b = t.text[i];
          if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 32);
          if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 32);
          if (a != b)
            return 1861;
        }
        pos += t.text.size();
      } else {
        // Any run of punctuation or blanks in the input stands for a separator.
        while (pos < text.size() && isSeparator(text[pos]))
          ++pos;
      }
      continue;
    }
    // Input ended: the remaining elements keep their defaults (not under FX).
    size_t probe = pos;
    while (probe < text.size() && text[probe] == ' ')
      ++probe;
    // After this test at least one nonblank character is left, so the element cases start on
    // existing input and text[before] below is a valid position.
    if (probe >= text.size()) {
      if (fx)
        return 1840;
      break;
    }
    int64_t v = 0;
    int32_t rc = 0;
    const size_t before = pos;
    switch (t.element) {
      case Element::Yyyy:
      case Element::Syyyy:
      case Element::Rrrr:
        // Fewer than four digits are accepted and taken literally: "98" for YYYY is the year 98.
        // Only SYYYY may carry a sign, and a negative result is a BC year. Year 0 does not exist
        // and is refused.
        rc = readNumber(text, pos, 4, v, t.element == Element::Syyyy);
        if (rc)
          return rc;
        if (v == 0)
          return 1841;
        year = v;
        yearGiven = true;
        break;
      case Element::Y_comma_yyy: {
        int64_t thousands = 0;
        rc = readNumber(text, pos, 1, thousands);
        if (rc)
          return rc;
        // The comma is optional in the input, so "1,998" and "1998" both give 1 * 1000 + 998.
        if (pos < text.size() && text[pos] == ',')
          ++pos;
        rc = readNumber(text, pos, 3, v);
        if (rc)
          return rc;
        year = thousands * 1000 + v;
        if (year == 0)
          return 1841;
        yearGiven = true;
        break;
      }
      case Element::Yyy:
      case Element::Yy:
      case Element::Y: {
        int digits = t.element == Element::Yyy ? 3 : (t.element == Element::Yy ? 2 : 1);
        size_t start = pos;
        rc = readNumber(text, pos, digits, v);
        if (rc)
          return rc;
        int64_t mod = digits == 3 ? 1000 : (digits == 2 ? 100 : 10);
        (void)start;
        // The missing leading digits come from the current year, with no choice of the nearer
        // century: in 2024 "98" for YY gives 2000 + 98 = 2098.
        year = (current.year / mod) * mod + v;
        yearGiven = true;
        break;
      }
      case Element::Rr: {
        size_t start = pos;
        rc = readNumber(text, pos, 4, v);
        if (rc)
          return rc;
        if (pos - start <= 2) {
          // Two-digit years are placed in a window around the current half century. In 1998, "05"
          // gives 2005 and "95" gives 1995; in 2024, "98" gives 1998 and "05" gives 2005. Longer
          // input is taken as the full year.
          int64_t cur2 = current.year % 100, century = current.year / 100;
          if (v < 50)
            year = (cur2 < 50 ? century : century + 1) * 100 + v;
          else
            year = (cur2 < 50 ? century - 1 : century) * 100 + v;
        } else {
          year = v;
        }
        if (year == 0)
          return 1841;
        yearGiven = true;
        break;
      }
      case Element::Mm:
        rc = readNumber(text, pos, 2, v);
        if (rc)
          return rc;
        if (v < 1 || v > 12)
          return 1843;
        month = v;
        break;
      case Element::Mon:
      case Element::Month: {
        int m = matchName(text, pos, kMonthNames, 12, t.element == Element::Mon ? 3 : 0);
        if (m < 0)
          return 1843;
        month = m + 1;
        break;
      }
      case Element::Rm: {
        // The numerals run from XII down, so that a longer one is tried before its own beginning:
        // VIII before VII, VI and V, and IX before I. The month is 12 - i, so IX at index 3 gives
        // 9.
        static const char* const kRoman[] = {"XII", "XI", "X",  "IX",  "VIII", "VII",
                                             "VI",  "V",  "IV", "III", "II",   "I"};
        int found = -1;
        for (int i = 0; i < 12; ++i) {
          if (startsWithNoCase(text.substr(pos), kRoman[i])) {
            found = 12 - i;
            pos += std::strlen(kRoman[i]);
            break;
          }
        }
        if (found < 0)
          return 1843;
        month = found;
        break;
      }
      case Element::Dd:
        rc = readNumber(text, pos, 2, v);
        if (rc)
          return rc;
        if (v < 1 || v > 31)
          return 1847;
        day = v;
        break;
      case Element::Ddd:
        rc = readNumber(text, pos, 3, v);
        if (rc)
          return rc;
        // 366 passes here for any year, because the year may be read later in the format. The fit
        // with the year is checked after the loop.
        if (v < 1 || v > 366)
          return 1848;
        dayOfYear = v;
        break;
      case Element::D:
        rc = readNumber(text, pos, 1, v);
        if (rc)
          return rc;
        if (v < 1 || v > 7)
          return 1846;
        break;
      case Element::Dy:
      case Element::Day: {
        int dd = matchName(text, pos, kDayNames, 7, t.element == Element::Dy ? 3 : 0);
        if (dd < 0)
          return 1846;
        break;
      }
      case Element::J:
        rc = readNumber(text, pos, 7, v);
        if (rc)
          return rc;
        // The day number is checked directly because it replaces year, month and day at the end,
        // so their checks are not reached.
        if (v < kMinDateJdn || v > kMaxDateJdn)
          return 1854;
        julian = v;
        break;
      case Element::Hh:
        rc = readNumber(text, pos, 2, v);
        if (rc)
          return rc;
        if (v < 1 || v > 12)
          return 1849;
        hour = v;
        // The hour is kept as written, since AM or PM may come before or after it in the format.
        // The conversion follows once everything is read.
        hour12 = true;
        break;
      case Element::Hh24:
        rc = readNumber(text, pos, 2, v);
        if (rc)
          return rc;
        if (v > 23)
          return 1850;
        hour = v;
        break;
      case Element::Mi:
        rc = readNumber(text, pos, 2, v);
        if (rc)
          return rc;
        if (v > 59)
          return 1851;
        minute = v;
        break;
      case Element::Ss:
        rc = readNumber(text, pos, 2, v);
        if (rc)
          return rc;
        if (v > 59)
          return 1852;
        second = v;
        break;
      case Element::Sssss:
        rc = readNumber(text, pos, 5, v);
        if (rc)
          return rc;
        if (v > 86399)
          return 1853;
        secondsOfDay = v;
        break;
      case Element::Am:
      case Element::AmDots: {
        while (pos < text.size() && text[pos] == ' ')
          ++pos;
        std::string_view rest = text.substr(pos);
        // Both spellings are accepted whichever one the format uses, and the first letter decides
        // between the two halves of the day. BC and AD below work the same way.
        if (startsWithNoCase(rest, "A.M.") || startsWithNoCase(rest, "P.M.")) {
          pm = startsWithNoCase(rest, "P");
          pos += 4;
        } else if (startsWithNoCase(rest, "AM") || startsWithNoCase(rest, "PM")) {
          pm = startsWithNoCase(rest, "P");
          pos += 2;
        } else {
          return 1855;
        }
        hasMeridian = true;
        break;
      }
      case Element::Bc:
      case Element::BcDots: {
        while (pos < text.size() && text[pos] == ' ')
          ++pos;
        std::string_view rest = text.substr(pos);
        if (startsWithNoCase(rest, "B.C.") || startsWithNoCase(rest, "A.D.")) {
          bc = startsWithNoCase(rest, "B");
          pos += 4;
        } else if (startsWithNoCase(rest, "BC") || startsWithNoCase(rest, "AD")) {
          bc = startsWithNoCase(rest, "B");
          pos += 2;
        } else {
          return 1856;
        }
        break;
      }
      default:
        return 1821;
    }
    if (fx && !fm) {
      // Under FX a number fills its element's width: 2 digits for DD, 4 for YYYY ...
      int width = 0;
      // Signed years, names and markers keep width 0 and are not measured. An FM earlier in the
      // format turns the whole test off.
      switch (t.element) {
        case Element::Yyyy:
        case Element::Rrrr:
          width = 4;
          break;
        case Element::Yyy:
        case Element::Ddd:
          width = 3;
          break;
        case Element::Yy:
        case Element::Rr:
        case Element::Mm:
        case Element::Dd:
        case Element::Hh:
        case Element::Hh24:
        case Element::Mi:
        case Element::Ss:
          width = 2;
          break;
        case Element::Y:
        case Element::D:
          width = 1;
          break;
        case Element::J:
          width = 7;
          break;
        case Element::Sssss:
          width = 5;
          break;
        default:
          break;
      }
      // With FXDD, "05" passes and "5" fails with 1862. The blank test is needed because
      // readNumber skips blanks, and " 5" would otherwise also count as two characters.
      if (width > 0 && (text[before] == ' ' || pos - before != static_cast<size_t>(width)))
        return 1862;
    }
  }
  if (!fx) {
    while (pos < text.size() && text[pos] == ' ')
      ++pos;
  }
  // Text that the format did not use up is an error. Blanks at the end were dropped above, except
  // under FX.
  if (pos < text.size())
    return 1830;

  // 12 stands for 0 in the twelve-hour clock: 12 AM gives 0, 12 PM gives 0 + 12 = 12 and 3 PM
  // gives 15. Without a marker the hour counts as morning. An HH24 hour is not changed by AM or
  // PM.
  if (hour12 && hasMeridian) {
    hour = hour % 12 + (pm ? 12 : 0);
  } else if (hour12 && !hasMeridian) {
    hour = hour % 12;
  }
  // Seconds past midnight fix the whole time, so they override HH, MI and SS wherever those stood.
  // This must follow the AM and PM step, which would otherwise change the hour again.
  if (secondsOfDay >= 0) {
    hour = secondsOfDay / 3600;
    minute = (secondsOfDay / 60) % 60;
    second = secondsOfDay % 60;
  }
  if (bc && yearGiven)
    year = -year;
  int64_t jdn;
  // A Julian day wins over everything else, and a day of the year wins over month and day. Parts
  // that lose are ignored without being compared.
  if (julian >= 0) {
    jdn = julian;
  } else {
    if (year < -4712 || year > 9999 || year == 0)
      return 1841;
    if (dayOfYear >= 0) {
      int64_t first = julianDayNumber(static_cast<int32_t>(year), 1, 1);
      int64_t last = julianDayNumber(static_cast<int32_t>(year), 12, 31);
      // This refuses day 366 in a common year, where it would fall on 1 January of the next one.
      if (first + dayOfYear - 1 > last)
        return 1848;
      jdn = first + dayOfYear - 1;
    } else {
      // The separate range checks can't see combinations. 31 April, 29 February in a common year
      // and the days dropped in October 1582 are caught here with 1839.
      if (!isValidCivilDate(static_cast<int32_t>(year), static_cast<int32_t>(month),
                            static_cast<int32_t>(day)))
        return 1839;
      jdn = julianDayNumber(static_cast<int32_t>(year), static_cast<int32_t>(month),
                            static_cast<int32_t>(day));
    }
  }
  value = jdn * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  if (!isValidDateValue(value))
    return 1841;
  return 0;
}

// ---- numbers ---------------------------------------------------------------------------------

namespace {

// 15 significant decimal digits of |value| and its decimal exponent (value = d.ddd * 10^exp).
// Answers the number of significant digits after trailing zeros are dropped (0 for zero).
int decimalDigits(double value, char digits[16], int& exponent) {
  if (value == 0) {
    exponent = 0;
    return 0;
  }
  char buf[40];
  auto r =
      std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
  // buf: d.ddddddddddddddde[+-]xx
  int n = 0;
  const char* p = buf;
  for (; p < r.ptr && *p != 'e'; ++p) {
    if (isDigit(*p))
      digits[n++] = *p;
  }
  exponent = 0;
  if (p < r.ptr) {
    ++p;
    bool neg = *p == '-';
    if (*p == '-' || *p == '+')
      ++p;
    for (; p < r.ptr; ++p)
      exponent = exponent * 10 + (*p - '0');
    if (neg)
      exponent = -exponent;
  }
  // At least one digit is kept. 1500 leaves "15" with exponent 3, and the caller puts the zeros
  // back from the exponent. The digits are not terminated, so the returned count is needed to read
  // them.
  while (n > 1 && digits[n - 1] == '0')
    --n;
  return n;
}

}  // namespace

int32_t formatInteger(int64_t value, char* out, size_t capacity) {
  Writer w{out, capacity};
  char buf[24];
  // The signed value is converted in one step, so the smallest int64_t works too; there is no
  // negation that could overflow.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  w.put(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
  return w.finish();
}

int32_t formatNumber(double value, char* out, size_t capacity) {
  Writer w{out, capacity};
  // Infinity is written as a tilde, as Oracle does, with a minus sign when negative. NaN compares
  // false with 0 and so gets the plain tilde.
  if (std::isnan(value) || std::isinf(value)) {
    w.put(value < 0 ? "-~" : "~");
    return w.finish();
  }
  char digits[16];
  int exponent = 0;
  int n = decimalDigits(value, digits, exponent);
  if (n == 0) {
    w.put('0');
    return w.finish();
  }
  if (value < 0)
    w.put('-');
  // Fixed notation covers exponents from -38 to 39, and values beyond switch to the form
  // "1.5E+40". The exponent has at least two digits.
  if (exponent >= 40 || exponent < -38) {
    w.put(digits[0]);
    if (n > 1) {
      w.put('.');
      w.put(std::string_view(digits + 1, static_cast<size_t>(n - 1)));
    }
    w.put('E');
    w.put(exponent < 0 ? '-' : '+');
    w.number(exponent < 0 ? -exponent : exponent, 2);
    return w.finish();
  }
  if (exponent < 0) {
    // No zero is written before the point: 0.5 gives ".5". For 0.05 the exponent is -2, so the
    // loop adds one zero and the result is ".05".
    w.put('.');
    for (int i = -1; i > exponent; --i)
      w.put('0');
    w.put(std::string_view(digits, static_cast<size_t>(n)));
  } else {
    // Positions past the last significant digit are filled with zeros, so digits "15" with
    // exponent 3 give "1500". For 12.5 the exponent is 1, and the third digit goes after the
    // point.
    for (int i = 0; i <= exponent; ++i)
      w.put(i < n ? digits[i] : '0');
    if (n > exponent + 1) {
      w.put('.');
      w.put(std::string_view(digits + exponent + 1, static_cast<size_t>(n - exponent - 1)));
    }
  }
  return w.finish();
}

bool parseNumber(std::string_view text, ParsedNumber& out) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\n' || text[b] == '\r'))
    ++b;
  while (e > b &&
         (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\n' || text[e - 1] == '\r'))
    --e;
  std::string_view s = text.substr(b, e - b);
  // The length limit also rejects an empty or blank string, before s[0] is read below.
  if (s.empty() || s.size() > 200)
    return false;
  size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') {
    negative = s[i] == '-';
    ++i;
  }
  size_t intStart = i;
  while (i < s.size() && isDigit(s[i]))
    ++i;
  size_t intDigits = i - intStart;
  size_t fracDigits = 0;
  bool hasPoint = false;
  if (i < s.size() && s[i] == '.') {
    hasPoint = true;
    ++i;
    size_t f = i;
    while (i < s.size() && isDigit(s[i]))
      ++i;
    fracDigits = i - f;
  }
  // A digit on one side of the point is enough: "5." and ".5" are numbers, "." and "-" are not.
  // Checking the whole form by hand also keeps out words such as "inf" and "nan", which from_chars
  // would accept.
  if (intDigits + fracDigits == 0)
    return false;
  bool hasExp = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    hasExp = true;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
      ++i;
    size_t d = i;
    while (i < s.size() && isDigit(s[i]))
      ++i;
    if (i == d)
      return false;
  }
  if (i != s.size())
    return false;
  // from_chars does not take a leading '+'.
  std::string_view body = s.substr(s[0] == '+' ? 1 : 0);
  double real = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), real);
  if (r.ec != std::errc())
    return false;
  if (std::isinf(real))
    return false;
  out.real = real;
  out.isInteger = false;
  // Eighteen digits fit in int64_t, and reading them directly keeps them exact where a double
  // would round beyond about 16 digits. Here integer is the precise result and real may be only
  // close to it.
  if (!hasPoint && !hasExp && intDigits <= 18) {
    int64_t v = 0;
    std::string_view digitsOnly = s.substr(intStart, intDigits);
    std::from_chars(digitsOnly.data(), digitsOnly.data() + digitsOnly.size(), v);
    out.integer = negative ? -v : v;
    out.isInteger = true;
  } else if (std::trunc(real) == real && std::fabs(real) < 9.0e15) {
    out.integer = static_cast<int64_t>(real);
    out.isInteger = true;
  }
  (void)negative;
  return true;
}

namespace {

// RN / rn: the value rounded to an integer in Roman numerals, right-aligned in 15 characters
// (FM: not padded); outside 1 to 3999 fifteen '#'.
int32_t formatRoman(const Decimal& value, bool lower, bool fm, Writer& w) {
  // Rounding comes first, so 3999.5 can leave the range. A Decimal's digits stand after an implied
  // point: exponent is the number of digits before the real one, and missing digits up to it are
  // zeros. The limit of 4 keeps n below 10000.
  Decimal r = roundDecimalPlaces(value, 0, false);
  int64_t n = 0;
  if (!r.negative && r.exponent <= 4)
    for (int32_t i = 0; i < r.exponent; ++i)
      n = n * 10 + (i < r.count ? r.d[i] : 0);
  // FM does not shorten the '#' row. Fifteen is also the length of the longest numeral in range,
  // MMMDCCCLXXXVIII for 3888.
  if (r.negative || r.isZero() || n < 1 || n > 3999) {
    for (int i = 0; i < 15; ++i)
      w.put('#');
    return w.finish();
  }
  static const struct {
    int value;
    const char* text;
  } kNumerals[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                   {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
                   {5, "V"},    {4, "IV"},   {1, "I"}};
  std::string text;
  for (const auto& k : kNumerals)
    for (; n >= k.value; n -= k.value)
      text += k.text;
  if (lower)
    for (char& c : text)
      c = static_cast<char>(c + 32);
  if (!fm)
    for (size_t i = text.size(); i < 15; ++i)
      w.put(' ');
  w.put(text);
  return w.finish();
}

}  // namespace

int32_t formatNumberWith(double value, std::string_view format, char* out, size_t capacity) {
  Decimal exact;
  if (!decimalFromReal(value, exact))
    exact = Decimal{};
  return formatNumberWith(exact, format, out, capacity);
}

// Strips prefixes and suffixes from the format, counts its digit positions, rounds the value to
// them, then lays out digits, sign and symbols. Answers the length, or -1 for an invalid format
// with out left untouched, since nothing is written before the last such test.
int32_t formatNumberWith(const Decimal& value, std::string_view format, char* out,
                         size_t capacity) {
  Writer w{out, capacity};
  bool fm = false, dollar = false, trailingMinus = false, leadingS = false, trailingS = false;
  bool exponent = false, brackets = false, blankZero = false;
  int intPositions = 0, fracPositions = 0, firstZero = -1, scalePositions = 0;
  bool seenPoint = false, seenV = false;
  std::string_view f = format;
  if (startsWithNoCase(f, "FM")) {
    fm = true;
    f.remove_prefix(2);
  }
  if (f.size() == 2 && startsWithNoCase(f, "RN"))
    return formatRoman(value, f[0] == 'r', fm, w);
  // Leading elements: B (blank for zero), S (sign), in either order.
  for (bool more = true; more && !f.empty();) {
    more = false;
    // Each prefix is taken once. A second B stays in the body, where the character check refuses
    // it.
    if ((f[0] == 'B' || f[0] == 'b') && !blankZero) {
      blankZero = more = true;
      f.remove_prefix(1);
    } else if ((f[0] == 'S' || f[0] == 's') && !leadingS) {
      leadingS = more = true;
      f.remove_prefix(1);
    }
  }
  // Validate and count positions.
  std::string_view body = f;
  // The sign suffix is removed before EEEE is looked for, so it has to come last: 9.99EEEEMI is
  // valid and 9.99MIEEEE is not.
  if (body.size() >= 2 && startsWithNoCase(body.substr(body.size() - 2), "MI")) {
    trailingMinus = true;
    body.remove_suffix(2);
  } else if (body.size() >= 2 && startsWithNoCase(body.substr(body.size() - 2), "PR")) {
    brackets = true;
    body.remove_suffix(2);
  } else if (!leadingS && !body.empty() && (body.back() == 'S' || body.back() == 's')) {
    trailingS = true;
    body.remove_suffix(1);
  }
  if ((leadingS && (trailingMinus || brackets)))
    return -1;
  if (body.size() >= 4 && startsWithNoCase(body.substr(body.size() - 4), "EEEE")) {
    exponent = true;
    body.remove_suffix(4);
  }
  for (char c : body) {
    if (c == '9' || c == '0') {
      if (seenPoint) {
        ++fracPositions;
      } else {
        // Zeros are shown from the first 0 on, so only its index among the integer positions is
        // kept. 9s after it behave like 0s.
        if (c == '0' && firstZero < 0)
          firstZero = intPositions;
        ++intPositions;
        if (seenV)
          ++scalePositions;
      }
    } else if (c == '.' || c == 'D' || c == 'd') {
      if (seenPoint || seenV)
        return -1;
      seenPoint = true;
    } else if (c == ',' || c == 'G' || c == 'g') {
      if (seenPoint || seenV)
        return -1;
    } else if (c == '$') {
      dollar = true;
    } else if (c == 'V' || c == 'v') {
      // V: the value times 10 to the number of digits after it, without a point.
      if (seenPoint || seenV || exponent)
        return -1;
      seenV = true;
    } else {
      return -1;
    }
  }
  bool negative = value.negative;
  Decimal a = value;
  a.negative = false;
  // Raising the exponent multiplies by a power of ten without touching the digits. With 99V9, 1.5
  // becomes 15. The digits after V also count as integer positions, so they have room.
  if (seenV && !a.isZero())
    a.exponent += scalePositions;
  if (blankZero) {
    // B: a value that shows as zero is all blanks (nothing under FM).
    Decimal shown = roundDecimalPlaces(a, fracPositions, false);
    if (shown.isZero()) {
      int blanks = intPositions + (seenPoint ? 1 : 0) + fracPositions + 1;
      for (char c : body)
        if (c == ',' || c == 'G' || c == 'g' || c == '$')
          ++blanks;
      if (!fm)
        for (int i = 0; i < blanks; ++i)
          w.put(' ');
      return w.finish();
    }
  }
  int expValue = 0;
  if (exponent && !a.isZero()) {
    // Exponent 1 means one digit before the point. 1234.5 has exponent 4, so expValue is 3 and the
    // rest is 1.2345, which 9.99EEEE shows as 1.23E+03.
    expValue = a.exponent - 1;
    a.exponent = 1;
    a = roundDecimalPlaces(a, fracPositions, false);
    // Rounding can carry into a second integer digit: 9.996 with two places becomes 10.00. It is
    // put back to 1.00 and the power of ten grows by one.
    if (a.exponent > 1) {
      ++expValue;
      a.exponent = 1;
    }
  } else {
    a = roundDecimalPlaces(a, fracPositions, false);
  }
  // Digits of the rounded value, fixed with fracPositions places.
  char buf[400];
  size_t blen = 0;
  if (a.isZero() || a.exponent <= 0) {
    buf[blen++] = '0';
  } else {
    if (a.exponent > 300)
      return -1;
    for (int32_t i = 0; i < a.exponent; ++i)
      buf[blen++] = static_cast<char>('0' + (i < a.count ? a.d[i] : 0));
  }
  if (fracPositions > 0) {
    if (fracPositions > 300)
      return -1;
    buf[blen++] = '.';
    for (int i = 0; i < fracPositions; ++i) {
      // The index is negative while zeros still stand between the point and the first digit. 0.05
      // has exponent -1, so the first place reads index -1 and gives 0, and the second reads index
      // 0 and gives 5.
      int32_t at = a.exponent + i;  // index of the digit i+1 places after the point
      buf[blen++] = static_cast<char>('0' + (!a.isZero() && at >= 0 && at < a.count ? a.d[at] : 0));
    }
  }
  std::string_view text(buf, blen);
  size_t point = text.find('.');
  std::string_view intPart = text.substr(0, point);
  std::string_view fracPart = point == std::string_view::npos ? "" : text.substr(point + 1);
  // A lone zero counts as no integer digits, so the format decides whether it shows: 0.5 is ".50"
  // with 9.99 and "0.50" with 0.99, apart from the blanks in front.
  if (intPart == "0")
    intPart = "";
  bool allZero = true;
  for (char c : text)
    if (c != '0' && c != '.')
      allZero = false;
  // A value that rounds to zero loses its sign, so -0.001 with 9.99 shows no minus.
  if (allZero)
    negative = false;
  int width = intPositions + (seenPoint ? 1 : 0) + fracPositions;
  for (char c : body)
    if (c == ',' || c == 'G' || c == 'g')
      ++width;
  // A number with too many integer digits is never cut; the field is filled with '#' instead. For
  // 123 with the format 99 that is two positions plus one for the sign, "###".
  if (static_cast<int>(intPart.size()) > intPositions) {
    int total = width + 1 + (dollar ? 1 : 0) + (exponent ? 5 : 0) + (brackets ? 1 : 0);
    for (int i = 0; i < total; ++i)
      w.put('#');
    return w.finish();
  }
  // Build the integer digits with the zero positions and group separators.
  char result[512];
  size_t len = 0;
  int digitIndex = 0;
  int leadingBlankDigits = intPositions - static_cast<int>(intPart.size());
  bool started = false;
  for (char c : body) {
    if (len + 4 >= sizeof result)
      break;
    if ((c == '9' || c == '0') && digitIndex < intPositions) {
      int i = digitIndex++;
      if (i < leadingBlankDigits) {
        // With 0999 the value 5 has three unfilled positions, and the first is already a 0
        // position, so the result is "0005".
        if (firstZero >= 0 && i >= firstZero) {
          result[len++] = '0';
          started = true;
        } else if (i == intPositions - 1 && !seenPoint) {
          result[len++] = '0';  // a zero value still shows one digit
          started = true;
        } else if (i == intPositions - 1 && fracPart.empty()) {
          result[len++] = '0';
          started = true;
        } else {
          result[len++] = ' ';
        }
      } else {
        result[len++] = intPart[static_cast<size_t>(i - leadingBlankDigits)];
        started = true;
      }
    } else if (c == ',' || c == 'G' || c == 'g') {
      // A separator in front of the first digit becomes a blank: 1234 with 999,999 gives "1,234"
      // after two blanks, while 12 gets no comma. D and G always write a point and a comma,
      // without regard to a locale.
      result[len++] = started ? ',' : ' ';
    } else if (c == '.' || c == 'D' || c == 'd') {
      result[len++] = '.';
      for (char d : fracPart) {
        if (len + 2 >= sizeof result)
          break;
        result[len++] = d;
      }
      // The fraction digits were written in one go, so the positions left in the body have nothing
      // more to add.
      break;
    }
  }
  // Sign and dollar go just before the first non-blank character.
  size_t firstNonBlank = 0;
  while (firstNonBlank < len && result[firstNonBlank] == ' ')
    ++firstNonBlank;
  std::string_view lead(result, firstNonBlank);
  std::string_view rest(result + firstNonBlank, len - firstNonBlank);
  if (!fm)
    w.put(lead);
  if (leadingS) {
    w.put(negative ? '-' : '+');
  } else if (brackets) {
    if (negative) {
      w.put('<');
    } else if (!fm) {
      w.put(' ');
    }
  } else if (!trailingMinus && !trailingS) {
    // A positive number gets a blank where the minus would be, so both signs take the same width.
    // FM drops this blank, as it does for MI and PR below.
    if (negative) {
      w.put('-');
    } else if (!fm) {
      w.put(' ');
    }
  }
  if (dollar)
    w.put('$');
  w.put(rest);
  // The exponent belongs to the number, so it goes before a trailing sign or closing bracket.
  if (exponent) {
    w.put('E');
    w.put(expValue < 0 ? '-' : '+');
    w.number(expValue < 0 ? -expValue : expValue, 2);
  }
  if (trailingMinus) {
    if (negative) {
      w.put('-');
    } else if (!fm) {
      w.put(' ');
    }
  }
  if (trailingS)
    w.put(negative ? '-' : '+');
  // With PR a negative 12 is written "<12>" and a positive one with a blank on each side, which
  // keeps the digits in the same columns.
  if (brackets) {
    if (negative) {
      w.put('>');
    } else if (!fm) {
      w.put(' ');
    }
  }
  return w.finish();
}

}  // namespace ociw32::sql

namespace ociw32::sql {

// This is a trial run for value 0, where only an invalid element makes formatDate answer a
// negative number. The small buffer is enough because Writer counts past its end. Formats with
// elements such as Q pass here, although parseDate refuses them.
bool isValidDateFormat(std::string_view format) {
  if (format.empty() || format.size() > 200)
    return false;
  char probe[8];
  return formatDate(0, format, probe, sizeof probe) >= 0;
}

}  // namespace ociw32::sql
