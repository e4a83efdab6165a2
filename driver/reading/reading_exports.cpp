/*
 * The record-reading exports: the number of records to expect, and the two reads. A read
 * always returns 0; whether a record came is told by the delivered flag alone, so the end of
 * the rows, the record limit and a failed fetch all look the same to the host.
 */
#include <cstring>

#include "catalogue/data_file.h"
#include "interface/driver_api.h"
#include "interface/export_guard.h"
#include "query/read_state.h"
#include "reading/record_reader.h"

namespace {

void put16(int16_t* target, int16_t value) noexcept {
  if (target != nullptr)
    std::memcpy(target, &value, sizeof value);
}

int32_t readRecord(DataFileHandle* handle, uint8_t* record, int16_t* nullFlags,
                   uint8_t* extraRecord, int16_t* extraNullFlags, int16_t* delivered,
                   int32_t* recurring) noexcept {
  put16(delivered, 0);
  if (recurring != nullptr) {
    int32_t zero = 0;
    std::memcpy(recurring, &zero, sizeof zero);
  }
  if (handle == nullptr)
    return ResultOk;
  xo::RecordBuffers buffers{record, nullFlags, extraRecord, extraNullFlags};
  if (xo::ReadNextRecord(*handle, buffers))
    put16(delivered, 1);
  return ResultOk;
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
                                                  char* /*errorText*/) {
  return xo::guardExport([&] {
    return readRecord(handle, record, nullFlags, extraRecord, extraNullFlags, delivered, recurring);
  });
}

int32_t XO_EXPORT_CALL SQLReadFlatRecord(OraSession* /*session*/, DataFileHandle* handle,
                                         uint8_t* record, int16_t* nullFlags, uint8_t* extraRecord,
                                         int16_t* extraNullFlags, int16_t* delivered,
                                         char* /*errorText*/) {
  return xo::guardExport([&] {
    if (handle != nullptr && handle->readState != nullptr && handle->readState->recurringCount > 0)
      handle->readState->recurringCount = 0;
    int32_t recurring = 0;
    return readRecord(handle, record, nullFlags, extraRecord, extraNullFlags, delivered,
                      &recurring);
  });
}

}  // extern "C"
