/*
 * Typed readers of the cursor's current row. Each takes a column number (from 1) and answers
 * 1 with the value in the host's representation stored through its output, or 0 when the
 * value is absent and nothing was stored. A value is present when its column exists, a row
 * is current and the row's column return code is 0; a memo value also when the code is 1406
 * (the first 2000 bytes are in the slot, the rest comes piecewise from the server).
 *
 * The readers work in place on the fetch buffers and allocate nothing; only longValue calls
 * the server, once per further 2000-byte piece.
 */
#ifndef XO_DRIVER_READING_VALUE_READERS_H
#define XO_DRIVER_READING_VALUE_READERS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "oracle/cursor.h"

namespace xo {

class MemoStore;

// The day number of the date text; -1 (present) for a date that does not exist. A text that
// is not in the session's date format is absent.
int dateValue(const OraCursor& cursor, uint16_t column, int32_t* dayNumber) noexcept;
int dateTimeValue(const OraCursor& cursor, uint16_t column, int32_t* dayNumber,
                  int32_t* seconds) noexcept;

// The plain readers are inline, with the slot lookup they share: they run for every field of
// every row.

// The current row's value of a column: its slot and the slot's size.
struct Slot {
  const uint8_t* at = nullptr;
  std::size_t size = 0;
};

// The current row's slot of `column` when its value is present and the slot holds at least
// `size` bytes; an empty slot otherwise. The slot format is looked up once per value.
inline Slot presentSlot(const OraCursor& cursor, uint16_t column, uint32_t size) noexcept {
  uint16_t index = static_cast<uint16_t>(column - 1);
  if (index >= cursor.columnCount() || !cursor.hasCurrentRow())
    return {};
  const ColumnBinding& binding = cursor.binding(index);
  if (binding.values == nullptr || binding.returnCodes == nullptr)
    return {};
  std::size_t row = static_cast<std::size_t>(cursor.currentRow());
  if (binding.returnCodes[row] != 0)
    return {};
  uint32_t slotSize = binding.format().slotSize;
  if (slotSize < size)
    return {};
  return {binding.values + row * slotSize, slotSize};
}

// Length of the NUL-terminated text in a slot, never beyond the slot.
inline std::size_t slotTextLength(const Slot& slot) noexcept {
  const void* end = std::memchr(slot.at, 0, slot.size);
  return end != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(end) - slot.at)
                        : slot.size;
}

inline int int16Value(const OraCursor& cursor, uint16_t column, int16_t* value) noexcept {
  Slot slot = presentSlot(cursor, column, sizeof(int16_t));
  if (slot.at == nullptr)
    return 0;
  std::memcpy(value, slot.at, sizeof(int16_t));
  return 1;
}

inline int int32Value(const OraCursor& cursor, uint16_t column, int32_t* value) noexcept {
  Slot slot = presentSlot(cursor, column, sizeof(int32_t));
  if (slot.at == nullptr)
    return 0;
  std::memcpy(value, slot.at, sizeof(int32_t));
  return 1;
}

// The server's number times 100: the host keeps numbers in hundredths.
inline int numberValue(const OraCursor& cursor, uint16_t column, double* value) noexcept {
  Slot slot = presentSlot(cursor, column, sizeof(double));
  if (slot.at == nullptr)
    return 0;
  double number = 0;
  std::memcpy(&number, slot.at, sizeof number);
  *value = number * 100.0;
  return 1;
}

// The row's text and its length, bounded by the column's slot.
inline int textValue(const OraCursor& cursor, uint16_t column, const char** text,
                     std::size_t* length) noexcept {
  Slot slot = presentSlot(cursor, column, 0);
  if (slot.at == nullptr)
    return 0;
  *text = reinterpret_cast<const char*>(slot.at);
  *length = slotTextLength(slot);
  return 1;
}

// Appends the whole value to `store`: the slot's first piece, then the further pieces read
// with oflng, then settles the store. `length` gets the bytes of the value the store's file
// holds, `start` where they begin. Absent without a store. A failing oflng or append ends the
// value early: what reached the file stays.
int longValue(OraCursor& cursor, uint16_t column, MemoStore* store, uint32_t* length,
              uint32_t* start) noexcept;

}  // namespace xo

#endif
