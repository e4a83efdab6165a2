/*
 * The record reader: walks the reading state's field maps and copies each column of the
 * current row into the host's buffer in the representation of its field type. Nothing is
 * allocated here; memo values go to their column's store.
 */
#include "reading/record_reader.h"

#include <cstddef>
#include <cstring>

#include "interface/driver_api.h"
#include "oracle/cursor.h"
#include "oracle/oci_error.h"
#include "query/read_state.h"
#include "reading/memo_store.h"
#include "reading/value_readers.h"
#include "reading/value_text.h"

namespace xo {
namespace {

constexpr std::size_t MemoReferenceSize = 10;

// A host field: `width` bytes at `at`, the only bytes a read may touch.
struct Field {
  uint8_t* at;
  std::size_t width;

  // The usual case, a field as wide as its value, is a copy of a constant size.
  void put(const void* value, std::size_t size) const noexcept {
    if (size <= width)
      std::memcpy(at, value, size);
    else
      std::memcpy(at, value, width);
  }
  void zero(std::size_t size) const noexcept { std::memset(at, 0, size < width ? size : width); }
};

// How the absence of a value is written into the record, by field type: the bytes cleared.
std::size_t absentBytes(uint16_t hostType) noexcept {
  switch (hostType) {
    case Int16Field:
      return 2;
    case Int32Field:
      return 4;
    case NumberField:
      return 8;
    case MemoField:
      return MemoReferenceSize;
    default:  // DateField, DateTimeField, StringField: an empty first byte
      return 1;
  }
}

bool isDeliveredType(uint16_t hostType) noexcept {
  switch (hostType) {
    case Int16Field:
    case Int32Field:
    case NumberField:
    case DateField:
    case StringField:
    case MemoField:
    case DateTimeField:
      return true;
    default:
      return false;
  }
}

// Reads one value and stores it into `field`. True when present; a memo value needs its
// store and its reference's field number.
bool storeValue(OraCursor& cursor, const FieldMapEntry& entry, const Field& field, bool trimBlanks,
                MemoStore* store, uint16_t memoFieldNumber) noexcept {
  switch (entry.hostType) {
    case Int16Field: {
      int16_t value = 0;
      if (!int16Value(cursor, entry.column, &value))
        return false;
      field.put(&value, sizeof value);
      return true;
    }
    case Int32Field: {
      int32_t value = 0;
      if (!int32Value(cursor, entry.column, &value))
        return false;
      field.put(&value, sizeof value);
      return true;
    }
    case NumberField: {
      double value = 0;
      if (!numberValue(cursor, entry.column, &value))
        return false;
      field.put(&value, sizeof value);
      return true;
    }
    case DateField: {
      int32_t day = 0;
      if (!dateValue(cursor, entry.column, &day))
        return false;
      field.put(&day, sizeof day);
      return true;
    }
    case DateTimeField: {
      int32_t value[2] = {0, 0};
      if (!dateTimeValue(cursor, entry.column, &value[0], &value[1]))
        return false;
      field.put(value, sizeof value);
      return true;
    }
    case StringField: {
      const char* text = nullptr;
      std::size_t length = 0;
      if (!textValue(cursor, entry.column, &text, &length))
        return false;
      deliverText(reinterpret_cast<char*>(field.at), field.width, text, length, trimBlanks,
                  static_cast<int16_t>(entry.oracleType));
      return true;
    }
    case MemoField: {
      uint32_t length = 0, start = 0;
      if (!longValue(cursor, entry.column, store, &length, &start))
        return false;
      uint8_t reference[MemoReferenceSize];
      std::memcpy(reference, &length, 4);
      std::memcpy(reference + 4, &start, 4);
      std::memcpy(reference + 8, &memoFieldNumber, 2);
      field.put(reference, sizeof reference);
      return true;
    }
    default:
      return false;
  }
}

void setFlag(int16_t* flags, std::size_t index, int16_t value) noexcept {
  if (flags != nullptr)
    std::memcpy(flags + index, &value, sizeof value);
}

MemoStore* storeAt(const ReadState& state, std::size_t index) noexcept {
  return state.memoStores != nullptr && index < state.fieldMapCount ? state.memoStores[index]
                                                                    : nullptr;
}

// One record-buffer field; on absence the bytes of its type are cleared and its flag set.
void readField(OraCursor& cursor, const ReadState& state, std::size_t index, std::size_t flag,
               bool trimBlanks, const RecordBuffers& buffers) noexcept {
  const FieldMapEntry& entry = state.fieldMap[index];
  if (!isDeliveredType(entry.hostType))
    return;
  if (buffers.record == nullptr) {
    setFlag(buffers.nullFlags, flag, 1);
    return;
  }
  Field field{buffers.record + entry.bufferOffset, entry.width};
  if (storeValue(cursor, entry, field, trimBlanks, storeAt(state, index),
                 static_cast<uint16_t>(index + 1)))
    return;
  field.zero(absentBytes(entry.hostType));
  setFlag(buffers.nullFlags, flag, 1);
}

void fillFromFieldMap(OraCursor& cursor, const ReadState& state,
                      const RecordBuffers& buffers) noexcept {
  for (std::size_t i = 0; i < state.fieldMapCount; ++i)
    readField(cursor, state, i, i, true, buffers);
}

void fillSecondBuffer(OraCursor& cursor, const ReadState& state,
                      const RecordBuffers& buffers) noexcept {
  for (std::size_t i = 0; i < state.extraMapCount; ++i) {
    const FieldMapEntry& entry = state.extraMap[i];
    setFlag(buffers.extraNullFlags, i, 0);
    if (entry.hostType == MemoField || !isDeliveredType(entry.hostType))
      continue;
    if (buffers.extraRecord == nullptr) {
      setFlag(buffers.extraNullFlags, i, 1);
      continue;
    }
    Field field{buffers.extraRecord + entry.bufferOffset, entry.width};
    if (storeValue(cursor, entry, field, true, nullptr, 0))
      continue;
    setFlag(buffers.extraNullFlags, i, 1);
    field.zero(entry.width);
  }
}

void fillFromProcedure(OraCursor& cursor, const ReadState& state,
                       const RecordBuffers& buffers) noexcept {
  std::size_t columns =
      state.tableFieldCount < state.fieldMapCount ? state.tableFieldCount : state.fieldMapCount;
  std::size_t delivered = 0;
  for (std::size_t i = 0; i < columns; ++i) {
    if (state.fieldMap[i].delivered == 0)
      continue;
    // A procedure's texts keep their blanks.
    readField(cursor, state, i, delivered, false, buffers);
    ++delivered;
  }
}

}  // namespace

ReadOutcome ReadNextRecord(DataFileHandle& handle, const RecordBuffers& buffers) noexcept {
  ReadState* state = handle.readState;
  if (state == nullptr || handle.cursor == nullptr)
    return ReadOutcome::End;
  if (state->maxRecords > 0 && state->recordsRead >= state->maxRecords)
    return ReadOutcome::End;
  OraCursor& cursor = *handle.cursor;
  if (handle.isFirstTable) {
    int fetched = cursor.fetchNext();
    if (fetched == OraNoData)
      return ReadOutcome::End;
    if (fetched != OraSuccess)
      return ReadOutcome::Failed;
  }
  ++state->recurringCount;
  if (handle.kind == StoredProcedure) {
    fillFromProcedure(cursor, *state, buffers);
  } else {
    fillFromFieldMap(cursor, *state, buffers);
    if (handle.isLastTable)
      fillSecondBuffer(cursor, *state, buffers);
  }
  ++state->recordsRead;
  return ReadOutcome::Record;
}

}  // namespace xo
