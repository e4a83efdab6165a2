/*
 * Reading one record of a table into the host's buffers. All tables of a query are slices of
 * the one current row of the session's cursor: the first table's read makes the next row
 * current, every table copies its own columns from it, and the last table also fills the
 * host's second buffer. A stored procedure's result is read the same way, through all of its
 * result columns, of which only the delivered ones reach the record.
 *
 * The host's buffers may hold a value at any byte offset; every write is a byte copy, and
 * none reaches past the field's width.
 */
#ifndef XO_DRIVER_READING_RECORD_READER_H
#define XO_DRIVER_READING_RECORD_READER_H

#include <cstdint>

#include "handle/data_file_handle.h"

namespace xo {

struct RecordBuffers {
  uint8_t* record = nullptr;
  int16_t* nullFlags = nullptr;
  uint8_t* extraRecord = nullptr;  // the last table's second buffer
  int16_t* extraNullFlags = nullptr;
};

// What one read came to. A failed fetch is told apart from the end of the rows, so that a
// report cut short by the server is not taken for a complete one; the cursor keeps the
// failure's Oracle code for its message.
enum class ReadOutcome { Record, End, Failed };

// Reads the next record of `handle`: Record when one was delivered; End at the end of the
// rows, at the record limit, or for a handle without a reading state; Failed when the fetch
// failed for another reason than the end of the rows, or the server failed a piece of one of
// the record's memo values.
ReadOutcome ReadNextRecord(DataFileHandle& handle, const RecordBuffers& buffers) noexcept;

}  // namespace xo

#endif
