// DATE values between the stand-in and the driver: a stored value written as text in the
// session's format "YYYY/MM/DD HH24:MI:SS" by the stand-in (its general formatter and the
// cursor's prepared one, which must write the same text), read by the driver into a host day
// number and seconds, and back into the calendar date the host sees, and then the driver's
// DATE literal of that day and time, parsed by the stand-in under the literal's own format:
// every date from 1 January of the year 1 to 31 December 9999 comes back exactly. (A BC date
// is written in that format without its era, as Oracle writes it, and read as the year AD.) And any
// text at all is read the same by the driver's fixed-place reader and its scan.
//
// Input: eight bytes of the value (folded into the range), then any text.
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_target.h"
#include "interface/driver_api.h"
#include "query/day_number.h"
#include "query/sql_literal.h"
#include "reading/calendar.h"
#include "reading/value_text.h"
#include "src/cursor.h"
#include "storage.h"

namespace sql = ociw32::sql;

namespace {

constexpr const char* kSessionFormat = "YYYY/MM/DD HH24:MI:SS";

bool sameFields(const xo::DateFields& a, const xo::DateFields& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

// 'text', 'format' of a literal "TO_DATE ('text', 'format')".
bool splitDateCall(const std::string& literal, std::string& text, std::string& format) {
  const std::string head = "TO_DATE ('";
  if (literal.compare(0, head.size(), head) != 0)
    return false;
  std::size_t end = literal.find('\'', head.size());
  if (end == std::string::npos || literal.compare(end, 4, "', '") != 0)
    return false;
  text = literal.substr(head.size(), end - head.size());
  std::size_t formatEnd = literal.find('\'', end + 4);
  if (formatEnd == std::string::npos || literal.substr(formatEnd) != "')")
    return false;
  format = literal.substr(end + 4, formatEnd - end - 4);
  return true;
}

void checkValue(int64_t value) {
  const int64_t jdn = value / sql::kSecondsPerDay;
  const int32_t seconds = static_cast<int32_t>(value % sql::kSecondsPerDay);
  const sql::CivilDate civil = sql::civilFromDateValue(value);

  char general[128];
  int32_t length = sql::formatDate(value, kSessionFormat, general, sizeof general);
  XO_FUZZ_CHECK(length > 0 && length < static_cast<int32_t>(sizeof general),
                "value %lld: the session's format gave %d", static_cast<long long>(value), length);
  ociw32::FastDateFormat fast;
  fast.prepare(kSessionFormat);
  char prepared[64];
  int32_t preparedLength = fast.format(value, prepared);
  if (preparedLength >= 0)
    XO_FUZZ_CHECK(std::string_view(prepared, preparedLength) == std::string_view(general, length),
                  "value %lld: prepared '%.*s', general '%s'", static_cast<long long>(value),
                  preparedLength, prepared, general);
  else
    XO_FUZZ_CHECK(civil.year < 1, "value %lld (%s) left to the general formatter",
                  static_cast<long long>(value), general);

  xo::DateFields fields;
  XO_FUZZ_CHECK(xo::parseDateText(general, length, true, fields), "'%s' not read as a date",
                general);
  if (civil.year < 1) {
    // YYYY writes the year without its era, as Oracle does: a BC date reaches the host as
    // the same day of the year of that number AD. Only the fields can be compared.
    XO_FUZZ_CHECK(fields.year == -civil.year && fields.month == civil.month &&
                      fields.day == civil.day && fields.hour == civil.hour &&
                      fields.minute == civil.minute && fields.second == civil.second,
                  "'%s' read as %d/%u/%u", general, fields.year, fields.month, fields.day);
    return;
  }
  const int32_t dayNumber = xo::DateToDayNumber(fields.year, fields.month, fields.day);
  XO_FUZZ_CHECK(dayNumber == jdn - 1, "'%s': day number %d, the server's day %lld", general,
                dayNumber, static_cast<long long>(jdn));
  XO_FUZZ_CHECK(xo::SecondsOfDay(fields.hour, fields.minute, fields.second) == seconds,
                "'%s': time read as %u:%u:%u", general, fields.hour, fields.minute, fields.second);
  const xo::CalendarDate date = xo::DayNumberToDate(dayNumber);
  XO_FUZZ_CHECK(date.year == civil.year && date.month == civil.month && date.day == civil.day,
                "'%s': day %d shown as %d-%u-%u", general, dayNumber, date.year, date.month,
                date.day);

  const int32_t host[2] = {dayNumber, seconds};
  char literal[xo::LiteralBufferSize];
  XO_FUZZ_CHECK(xo::FormatSqlLiteral(DateTimeField, host, literal, nullptr) == 0,
                "'%s': no literal", general);
  std::string text, format;
  XO_FUZZ_CHECK(splitDateCall(literal, text, format), "'%s': literal %s", general, literal);
  int64_t parsed = -1;
  const int32_t code = sql::parseDate(text, format, value, parsed);
  XO_FUZZ_CHECK(code == 0 && parsed == value, "'%s': literal %s parsed as %lld (ORA-%05d)", general,
                literal, static_cast<long long>(parsed), code);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 8) {
    uint64_t raw;
    std::memcpy(&raw, data, 8);
    const int64_t first = sql::kMinDateJdn * sql::kSecondsPerDay;
    const int64_t last = (sql::kMaxDateJdn + 1) * sql::kSecondsPerDay - 1;
    checkValue(first + static_cast<int64_t>(raw % static_cast<uint64_t>(last - first + 1)));
    data += 8;
    size -= 8;
  }
  const char* text = reinterpret_cast<const char*>(data);
  for (bool withTime : {false, true}) {
    xo::DateFields scanned, read;
    const bool scanOk = xo::scanDateText(text, size, withTime, scanned);
    const bool readOk = xo::parseDateText(text, size, withTime, read);
    XO_FUZZ_CHECK(scanOk == readOk && (!scanOk || sameFields(scanned, read)),
                  "'%.*s' (time %d): scan %d, reader %d", static_cast<int>(size), text, withTime,
                  scanOk, readOk);
  }
  return 0;
}
