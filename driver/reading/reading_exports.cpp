/*
 * The record-reading exports: the number of records to expect, the two reads, and the read of
 * a linked table's records that match a key. Whether a
 * record came is told by the delivered flag; the end of the rows and the record limit return
 * 0. A fetch the server fails also leaves the flag 0, but returns 1 with Oracle's message, so
 * a report cut short is never shown as complete.
 */
#include <cstring>

#include "handle/data_file_handle.h"
#include "interface/driver_api.h"
#include "interface/export_guard.h"
#include "oracle/cursor.h"
#include "handle/read_state.h"
#include "reading/lookup.h"
#include "reading/record_reader.h"

namespace {

void put16(int16_t* target, int16_t value) noexcept {
  if (target != nullptr)
    std::memcpy(target, &value, sizeof value);
}

int32_t readRecord(DataFileHandle* handle, uint8_t* record, int16_t* nullFlags,
                   uint8_t* extraRecord, int16_t* extraNullFlags, int16_t* delivered,
                   int32_t* recurring, char* errorText) noexcept {
  put16(delivered, 0);
  if (recurring != nullptr) {
    int32_t zero = 0;
    std::memcpy(recurring, &zero, sizeof zero);
  }
  if (handle == nullptr)
    return ResultOk;
  xo::RecordBuffers buffers{record, nullFlags, extraRecord, extraNullFlags};
  switch (xo::ReadNextRecord(*handle, buffers)) {
    case xo::ReadOutcome::Record:
      put16(delivered, 1);
      return ResultOk;
    case xo::ReadOutcome::End:
      return ResultOk;
    case xo::ReadOutcome::Failed:
      break;
  }
  if (errorText != nullptr)
    handle->cursor->errorText(errorText, MessageBufferSize);
  return ResultError;
}

}  // namespace

extern "C" {

int32_t XO_EXPORT_CALL SQLNRecurringRecordsToRead(DataFileHandle* handle, uint32_t* count,
                                                  void* /*unused3*/) {
  return xo::guardExport([&] {
    uint32_t answer = 1;
    if (handle != nullptr && handle->readState != nullptr && handle->readState->estimatedRows != 0)
      answer = handle->readState->estimatedRows;
    if (count != nullptr)
      std::memcpy(count, &answer, sizeof answer);
    return ResultOk;
  });
}

int32_t XO_EXPORT_CALL SQLReadNextRecurringRecord(OraSession* /*session*/, DataFileHandle* handle,
                                                  uint8_t* record, int16_t* nullFlags,
                                                  uint8_t* extraRecord, int16_t* extraNullFlags,
                                                  int16_t* delivered, int32_t* recurring,
                                                  char* errorText) {
  return xo::guardExport([&] {
    return readRecord(handle, record, nullFlags, extraRecord, extraNullFlags, delivered, recurring,
                      errorText);
  });
}

int32_t XO_EXPORT_CALL SQLReadFlatRecord(OraSession* /*session*/, DataFileHandle* handle,
                                         uint8_t* record, int16_t* nullFlags, uint8_t* extraRecord,
                                         int16_t* extraNullFlags, int16_t* delivered,
                                         char* errorText) {
  return xo::guardExport([&] {
    if (handle != nullptr && handle->readState != nullptr && handle->readState->recurringCount > 0)
      handle->readState->recurringCount = 0;
    int32_t recurring = 0;
    return readRecord(handle, record, nullFlags, extraRecord, extraNullFlags, delivered, &recurring,
                      errorText);
  });
}

int32_t XO_EXPORT_CALL SQLLookupMatchingRecurringRecord(
    OraSession* session, DataFileHandle* handle, const void* keyValue, void* /*unused4*/,
    uint16_t valueType, uint16_t newKey, uint8_t* record, int16_t* nullFlags, uint8_t* extraRecord,
    int16_t* extraNullFlags, int16_t* delivered, char* errorText) {
  return xo::guardExport([&]() -> int32_t {
    int16_t answer = 0;
    if (delivered != nullptr)
      std::memcpy(delivered, &answer, sizeof answer);
    if (handle == nullptr || handle->readState == nullptr)
      return ResultOk;
    if (newKey != 0) {
      int32_t started = xo::startLookup(session, *handle, keyValue, valueType, errorText);
      if (started != ResultOk)
        return started;
    }
    xo::RecordBuffers buffers{record, nullFlags, extraRecord, extraNullFlags};
    switch (xo::ReadNextRecord(*handle, buffers)) {
      case xo::ReadOutcome::Record:
        answer = 1;
        if (delivered != nullptr)
          std::memcpy(delivered, &answer, sizeof answer);
        return ResultOk;
      case xo::ReadOutcome::End:
        return ResultOk;
      case xo::ReadOutcome::Failed:
        break;
    }
    // The server failed the fetch: the key's records may be incomplete.
    if (errorText != nullptr)
      handle->cursor->errorText(errorText, MessageBufferSize);
    return ResultError;
  });
}

}  // extern "C"
