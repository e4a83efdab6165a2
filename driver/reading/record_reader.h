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

#include "catalogue/data_file.h"

namespace xo {

struct RecordBuffers {
  uint8_t* record = nullptr;
  int16_t* nullFlags = nullptr;
  uint8_t* extraRecord = nullptr;  // the last table's second buffer
  int16_t* extraNullFlags = nullptr;
};

// Reads the next record of `handle`: true when one was delivered, false at the end of the
// rows, at the record limit, after a fetch failure, or for a handle without a reading state.
bool ReadNextRecord(DataFileHandle& handle, const RecordBuffers& buffers) noexcept;

}  // namespace xo

#endif
