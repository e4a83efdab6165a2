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

#include "oracle/cursor.h"

namespace xo {

class MemoStore;

int int16Value(const OraCursor& cursor, uint16_t column, int16_t* value) noexcept;
int int32Value(const OraCursor& cursor, uint16_t column, int32_t* value) noexcept;
// The server's number times 100: the host keeps numbers in hundredths.
int numberValue(const OraCursor& cursor, uint16_t column, double* value) noexcept;
// The day number of the date text; -1 (present) for a date that does not exist. A text that
// is not in the session's date format is absent.
int dateValue(const OraCursor& cursor, uint16_t column, int32_t* dayNumber) noexcept;
int dateTimeValue(const OraCursor& cursor, uint16_t column, int32_t* dayNumber,
                  int32_t* seconds) noexcept;
// The row's text and its length, bounded by the column's slot.
int textValue(const OraCursor& cursor, uint16_t column, const char** text,
              std::size_t* length) noexcept;
// Appends the whole value to `store`: the slot's first piece, then the further pieces read
// with oflng. `length` gets the bytes appended, `start` where they begin. Absent without a
// store. A failing oflng or append ends the value early: what was appended stays.
int longValue(OraCursor& cursor, uint16_t column, MemoStore* store, uint32_t* length,
              uint32_t* start) noexcept;

}  // namespace xo

#endif
