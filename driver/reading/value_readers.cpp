/*
 * The typed readers. Every reader checks that the column's slot is as large as the value it
 * reads, so a binding left from another statement can never make it read past a buffer.
 */
#include "reading/value_readers.h"

#include <cstring>

#include "interface/driver_api.h"
#include "oracle/oci_error.h"
#include "reading/calendar.h"
#include "reading/memo_store.h"
#include "reading/value_text.h"

namespace xo {
namespace {

// The current row's binding of `column` when its value is present and its slot holds at
// least `size` bytes; null otherwise.
const ColumnBinding* presentBinding(const OraCursor& cursor, uint16_t column,
                                    uint32_t size) noexcept {
  uint16_t index = static_cast<uint16_t>(column - 1);
  if (index >= cursor.columnCount() || !cursor.hasCurrentRow())
    return nullptr;
  const ColumnBinding& binding = cursor.binding(index);
  if (binding.values == nullptr || binding.returnCodes == nullptr)
    return nullptr;
  if (binding.returnCodes[cursor.currentRow()] != 0)
    return nullptr;
  if (binding.format().slotSize < size)
    return nullptr;
  return &binding;
}

const uint8_t* currentSlot(const OraCursor& cursor, const ColumnBinding& binding) noexcept {
  return binding.slot(static_cast<std::size_t>(cursor.currentRow()));
}

// Length of the NUL-terminated text in a slot, never beyond the slot.
std::size_t slotTextLength(const uint8_t* slot, std::size_t slotSize) noexcept {
  const void* end = std::memchr(slot, 0, slotSize);
  return end != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(end) - slot)
                        : slotSize;
}

bool readDate(const OraCursor& cursor, uint16_t column, bool withTime,
              DateFields& fields) noexcept {
  const ColumnBinding* binding = presentBinding(cursor, column, 1);
  if (binding == nullptr)
    return false;
  const uint8_t* slot = currentSlot(cursor, *binding);
  std::size_t length = slotTextLength(slot, binding->format().slotSize);
  return parseDateText(reinterpret_cast<const char*>(slot), length, withTime, fields);
}

}  // namespace

int int16Value(const OraCursor& cursor, uint16_t column, int16_t* value) noexcept {
  const ColumnBinding* binding = presentBinding(cursor, column, sizeof(int16_t));
  if (binding == nullptr)
    return 0;
  std::memcpy(value, currentSlot(cursor, *binding), sizeof(int16_t));
  return 1;
}

int int32Value(const OraCursor& cursor, uint16_t column, int32_t* value) noexcept {
  const ColumnBinding* binding = presentBinding(cursor, column, sizeof(int32_t));
  if (binding == nullptr)
    return 0;
  std::memcpy(value, currentSlot(cursor, *binding), sizeof(int32_t));
  return 1;
}

int numberValue(const OraCursor& cursor, uint16_t column, double* value) noexcept {
  const ColumnBinding* binding = presentBinding(cursor, column, sizeof(double));
  if (binding == nullptr)
    return 0;
  double number = 0;
  std::memcpy(&number, currentSlot(cursor, *binding), sizeof number);
  *value = number * 100.0;
  return 1;
}

int dateValue(const OraCursor& cursor, uint16_t column, int32_t* dayNumber) noexcept {
  DateFields fields;
  if (!readDate(cursor, column, false, fields))
    return 0;
  *dayNumber = DateToDayNumber(fields.year, fields.month, fields.day);
  return 1;
}

int dateTimeValue(const OraCursor& cursor, uint16_t column, int32_t* dayNumber,
                  int32_t* seconds) noexcept {
  DateFields fields;
  if (!readDate(cursor, column, true, fields))
    return 0;
  *dayNumber = DateToDayNumber(fields.year, fields.month, fields.day);
  *seconds = SecondsOfDay(fields.hour, fields.minute, fields.second);
  return 1;
}

int textValue(const OraCursor& cursor, uint16_t column, const char** text,
              std::size_t* length) noexcept {
  const ColumnBinding* binding = presentBinding(cursor, column, 0);
  if (binding == nullptr)
    return 0;
  const uint8_t* slot = currentSlot(cursor, *binding);
  *text = reinterpret_cast<const char*>(slot);
  *length = slotTextLength(slot, binding->format().slotSize);
  return 1;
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
  if (binding.indicators[row] == 0 || written != first)
    return 1;
  // The rest of the value comes from the server in pieces, into the start of the values
  // buffer: a statement with a memo column fetches one row at a time, so that is the slot.
  // The pieces are asked for in the column's own external type, so a LONG RAW value stays
  // raw bytes throughout.
  sword externalType = binding.format().externalType;
  for (sb4 offset = static_cast<sb4>(MemoPieceSize);; offset += static_cast<sb4>(MemoPieceSize)) {
    ub4 returned = 0;
    Cda_Def& area = cursor.primaryArea();
    if (ociCall(area, oflng(&area, column, binding.values, static_cast<sb4>(MemoPieceSize),
                            externalType, &returned, offset)) != OraSuccess)
      break;
    uint32_t piece = returned < MemoPieceSize ? returned : MemoPieceSize;
    uint32_t ignoredStart = 0;
    written = 0;
    if (piece != 0)
      store->append(binding.values, piece, &written, &ignoredStart);
    *length += written;
    if (piece < MemoPieceSize || written != piece)
      break;
  }
  return 1;
}

}  // namespace xo
