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
#include "reading/calendar.h"
#include "reading/value_text.h"

namespace xo {

class MemoStore;

// The current row of a cursor, taken once for a whole record: its bindings and the row's
// index. Its readers answer as the readers by column number below, without looking the
// cursor up again for every value.
class RowView {
 public:
  explicit RowView(const OraCursor& cursor) noexcept
      : bindings_(cursor.bindingArray()),
        count_(cursor.hasCurrentRow() ? cursor.columnCount() : 0),
        row_(cursor.hasCurrentRow() ? static_cast<std::size_t>(cursor.currentRow()) : 0) {}

  // The binding of `column` (from 1) when the row's value is present (a column return code
  // of 0) and the column's slot holds at least `size` bytes; null otherwise.
  const ColumnBinding* present(uint16_t column, uint32_t size) const noexcept {
    uint32_t index = static_cast<uint32_t>(column) - 1u;
    if (index >= count_)
      return nullptr;
    // A readable size above `size` holds the buffers and a slot of at least `size` bytes.
    const ColumnBinding& binding = bindings_[index];
    if (binding.readableSize <= size || binding.returnCodes[row_] != 0)
      return nullptr;
    return &binding;
  }
  const uint8_t* slot(const ColumnBinding& binding) const noexcept {
    return binding.values + row_ * binding.slotSize;
  }

 private:
  const ColumnBinding* bindings_;
  uint32_t count_;
  std::size_t row_;
};

// Length of the NUL-terminated text in a slot of `size` bytes, never beyond the slot.
inline std::size_t slotTextLength(const uint8_t* at, std::size_t size) noexcept {
  const void* end = std::memchr(at, 0, size);
  return end != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(end) - at) : size;
}

// The date text of a slot of `size` bytes: its day number (-1, present, for a date that does
// not exist) and with `withTime` its seconds. False when the text is not a date. `month` is
// the column's last month: a text of the session's form in the same month is read from its
// day (and time) alone. readDateSlot answers as parseDateText with DateToDayNumber and
// SecondsOfDay do.
bool readDateText(const uint8_t* slot, uint32_t size, bool withTime, DateMonthCache& month,
                  int32_t* dayNumber, int32_t* seconds) noexcept;
inline bool readDateSlot(const uint8_t* slot, uint32_t size, bool withTime, DateMonthCache& month,
                         int32_t* dayNumber, int32_t* seconds) noexcept {
  // Twenty bytes hold the form and the byte after it.
  if (size >= 20 && month.days != 0 &&
      loadEight(reinterpret_cast<const char*>(slot)) == month.head) {
    const char* text = reinterpret_cast<const char*>(slot);
    if (isDigitChar(text[8]) && isDigitChar(text[9]) &&
        (withTime ? text[10] == ' ' && isTimeForm(text + 11) && !isDigitChar(text[19])
                  : !isDigitChar(text[10]))) {
      uint32_t day = twoDigitsAt(text + 8);
      *dayNumber = day - 1u < month.days ? month.dayBefore + static_cast<int32_t>(day) : -1;
      if (withTime)
        *seconds = SecondsOfDay(static_cast<uint16_t>(twoDigitsAt(text + 11)),
                                static_cast<uint16_t>(twoDigitsAt(text + 14)),
                                static_cast<uint16_t>(twoDigitsAt(text + 17)));
      return true;
    }
  }
  return readDateText(slot, size, withTime, month, dayNumber, seconds);
}

// The readers by column number: each looks the column and the current row up afresh, for a
// single value. The record reader reads whole records through a RowView.

// The current row's value of a column: its slot and the slot's size.
struct Slot {
  const uint8_t* at = nullptr;
  std::size_t size = 0;
};

// The current row's slot of `column` when its value is present and the slot holds at least
// `size` bytes; an empty slot otherwise.
inline Slot presentSlot(const OraCursor& cursor, uint16_t column, uint32_t size) noexcept {
  RowView row(cursor);
  const ColumnBinding* binding = row.present(column, size);
  if (binding == nullptr)
    return {};
  return {row.slot(*binding), binding->slotSize};
}

// Length of the NUL-terminated text in a slot, never beyond the slot.
inline std::size_t slotTextLength(const Slot& slot) noexcept {
  return slotTextLength(slot.at, slot.size);
}

// The day number of the date text; -1 (present) for a date that does not exist. A text that
// is not in the session's date format is absent.
int dateValue(const OraCursor& cursor, uint16_t column, int32_t* dayNumber) noexcept;
int dateTimeValue(const OraCursor& cursor, uint16_t column, int32_t* dayNumber,
                  int32_t* seconds) noexcept;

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
// with oflng. `length` gets the bytes appended, `start` where they begin. Absent without a
// store. A failing oflng or append ends the value early: what was appended stays.
int longValue(OraCursor& cursor, uint16_t column, MemoStore* store, uint32_t* length,
              uint32_t* start) noexcept;

}  // namespace xo

#endif
