// Oracle's binary DATE; see oracle_date.h.
#include "oracle_date.h"

#include "../sql/storage.h"

namespace ociw32 {

// Splits a stored DATE value into its civil parts and writes them as seven offset bytes. The
// year's sign picks the direction of the offset: 1998 gives 119 and 198, while -4712 gives 53 and
// 88.
void encodeOracleDate(int64_t value, uint8_t* out) {
  sql::CivilDate d = sql::civilFromDateValue(value);
  int32_t year = d.year < 0 ? -d.year : d.year;
  if (d.year > 0) {
    out[0] = static_cast<uint8_t>(year / 100 + 100);
    out[1] = static_cast<uint8_t>(year % 100 + 100);
  } else {
    out[0] = static_cast<uint8_t>(100 - year / 100);
    out[1] = static_cast<uint8_t>(100 - year % 100);
  }
  out[2] = static_cast<uint8_t>(d.month);
  out[3] = static_cast<uint8_t>(d.day);
  out[4] = static_cast<uint8_t>(d.hour + 1);
  out[5] = static_cast<uint8_t>(d.minute + 1);
  out[6] = static_cast<uint8_t>(d.second + 1);
}

}  // namespace ociw32
