/*
 * Readers of the cursor's current row, for the record reader. A value is present when its
 * column exists, a row is current, the column's buffers are there and the row's column return
 * code is 0 (a memo value also when it is 1406: the first 2000 bytes are in the slot, the
 * rest comes piecewise from the server), and its slot holds as many bytes as the value
 * read from it, so a binding left from another statement never makes a read pass a buffer.
 *
 * The readers work in place on the fetch buffers and allocate nothing; only longValue calls
 * the server, once per further 2000-byte piece.
 */
#ifndef XO_DRIVER_READING_VALUE_READERS_H
#define XO_DRIVER_READING_VALUE_READERS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "oracle/cursor.h"
#include "reading/calendar.h"
#include "reading/value_text.h"

namespace xo {

class MemoStore;

// The current row of a cursor, taken once for a whole record: its bindings and the row's
// index, so that no value looks the cursor up again.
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

// The same for the short slots of every row (8 to 32 bytes), inline: with SSE2 in two
// overlapping loads of sixteen bytes (a slot under sixteen bytes in two of eight), else eight
// bytes at a time. A later load starts inside the one before, which held no terminator, so
// the first zero it finds is the text's end. Longer and shorter slots go to slotTextLength.
inline std::size_t shortTextLength(const uint8_t* at, std::size_t size) noexcept {
  if (size < 8 || size > 32)
    return slotTextLength(at, size);
#if defined(__SSE2__)
  if (size >= 16) {
    const __m128i zero = _mm_setzero_si128();
    unsigned head = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), zero)));
    if (head != 0)
      return static_cast<std::size_t>(__builtin_ctz(head));
    unsigned tail = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + size - 16)), zero)));
    return tail != 0 ? size - 16 + static_cast<std::size_t>(__builtin_ctz(tail)) : size;
  }
#endif
  constexpr uint64_t Ones = 0x0101010101010101u, Highs = 0x8080808080808080u;
  const char* text = reinterpret_cast<const char*>(at);
  const std::size_t last = size - 8;
  std::size_t offset = 0;
  for (;; offset += 8) {
    if (offset > last)
      offset = last;
    uint64_t word = loadEight(text + offset);
    // The lowest byte marked is the first zero byte (a byte above a zero may be marked too).
    uint64_t zeros = (word - Ones) & ~word & Highs;
    if (zeros != 0)
      return offset + static_cast<std::size_t>(__builtin_ctzll(zeros) >> 3);
    if (offset == last)
      return size;
  }
}

// The day number of a text of the session's form ("YYYY/MM/DD" and anything but a digit
// after it) at `text`, whose first eleven bytes are readable: DateToDayNumber of its date
// (-1 for a date that does not exist). False for any other text, which the general reading
// takes. What parseSessionForm and DateToDayNumber make of the same text, by arithmetic on
// its digits alone.
[[gnu::always_inline]] inline bool sessionFormDay(const char* text, int32_t& dayNumber) noexcept {
  if (!isDateHead(text) || !isDigitChar(text[8]) || !isDigitChar(text[9]) || isDigitChar(text[10]))
    return false;
  dayNumber = DateToDayNumber(
      static_cast<int16_t>(twoDigitsAt(text) * 100u + twoDigitsAt(text + 2)),
      static_cast<uint16_t>(twoDigitsAt(text + 5)), static_cast<uint16_t>(twoDigitsAt(text + 8)));
  return true;
}

// The date text of a slot of `size` bytes: its day number (-1, present, for a date that does
// not exist) and with `withTime` its seconds. False when the text is not a date. A text of
// the session's form in a slot with room for its terminator is read at fixed places; any
// other by readDateText. Both answer as parseDateText over the text up to its terminator,
// with DateToDayNumber and SecondsOfDay.
bool readDateText(const uint8_t* slot, uint32_t size, bool withTime, int32_t* dayNumber,
                  int32_t* seconds) noexcept;
inline bool readDateSlot(const uint8_t* slot, uint32_t size, bool withTime, int32_t* dayNumber,
                         int32_t* seconds) noexcept {
  // Twenty bytes hold the form and the byte after it.
  const char* text = reinterpret_cast<const char*>(slot);
  if (size >= 20 &&
      (withTime ? text[10] == ' ' && isTimeForm(text + 11) && !isDigitChar(text[19]) : true) &&
      sessionFormDay(text, *dayNumber)) {
    if (withTime)
      *seconds = SecondsOfDay(static_cast<uint16_t>(twoDigitsAt(text + 11)),
                              static_cast<uint16_t>(twoDigitsAt(text + 14)),
                              static_cast<uint16_t>(twoDigitsAt(text + 17)));
    return true;
  }
  return readDateText(slot, size, withTime, dayNumber, seconds);
}

// Appends the whole value to `store`: the slot's first piece, then the further pieces read
// with oflng, then settles the store. `length` gets the bytes of the value the store's file
// holds, `start` where they begin. 1 for a value, 0 for an absent one (also without a store),
// -1 when an oflng failed: the server cut the value short, and the area's return code says
// why. A failing append ends the value early: what reached the file stays.
int longValue(OraCursor& cursor, uint16_t column, MemoStore* store, uint32_t* length,
              uint32_t* start) noexcept;

}  // namespace xo

#endif
