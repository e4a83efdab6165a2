/*
 * The readers out of line: a date not in the session's form or in a short slot, and memo
 * values.
 */
#include "reading/value_readers.h"

#include <cstring>

#include "interface/driver_api.h"
#include "oracle/oci_error.h"
#include "reading/calendar.h"
#include "handle/memo_store.h"
#include "reading/value_text.h"

namespace xo {

bool readDateText(const uint8_t* slot, uint32_t size, bool withTime, int32_t* dayNumber,
                  int32_t* seconds) noexcept {
  DateFields fields;
  if (!parseDateText(reinterpret_cast<const char*>(slot), slotTextLength(slot, size), withTime,
                     fields))
    return false;
  *dayNumber = DateToDayNumber(fields.year, fields.month, fields.day);
  if (withTime)
    *seconds = SecondsOfDay(fields.hour, fields.minute, fields.second);
  return true;
}

int longValue(OraCursor& cursor, uint16_t column, MemoStore* store, uint32_t* length,
              uint32_t* start) noexcept {
  uint16_t index = static_cast<uint16_t>(column - 1);
  if (index >= cursor.columnCount() || !cursor.hasCurrentRow())
    return 0;
  ColumnBinding& binding = cursor.binding(index);
  if (binding.values == nullptr || binding.returnCodes == nullptr ||
      binding.indicators == nullptr || binding.format().slotSize < MemoPieceSize)
    return 0;
  std::size_t row = static_cast<std::size_t>(cursor.currentRow());
  uint16_t code = binding.returnCodes[row];
  if (code != 0 && code != OCI7_RC_TRUNCATED)
    return 0;
  if (store == nullptr)
    return 0;
  *length = 0;
  *start = 0;
  uint32_t first = binding.longLength < MemoPieceSize ? binding.longLength : MemoPieceSize;
  uint32_t written = 0;
  store->append(binding.slot(row), first, &written, start);
  *length = written;
  if (binding.indicators[row] == 0 || written != first) {
    *length = store->settle();
    return 1;
  }
  // The rest of the value comes from the server in pieces, into the start of the values
  // buffer: a statement with a memo column fetches one row at a time, so that is the slot.
  // The pieces are asked for in the column's own external type, so a LONG RAW value stays
  // raw bytes throughout.
  const int16_t externalType = static_cast<int16_t>(binding.format().externalType);
  for (uint32_t offset = MemoPieceSize;; offset += MemoPieceSize) {
    uint32_t returned = 0;
    if (cursor.readLongPiece(column, binding.values, MemoPieceSize, externalType, offset,
                             returned) != OraSuccess) {
      // The server failed the value part-way: what the file holds is not the whole value.
      *length = store->settle();
      return -1;
    }
    uint32_t piece = returned < MemoPieceSize ? returned : MemoPieceSize;
    uint32_t ignoredStart = 0;
    written = 0;
    if (piece != 0)
      store->append(binding.values, piece, &written, &ignoredStart);
    *length += written;
    if (piece < MemoPieceSize || written != piece)
      break;
  }
  // The reference counts only what the file holds of the value.
  *length = store->settle();
  return 1;
}

}  // namespace xo
