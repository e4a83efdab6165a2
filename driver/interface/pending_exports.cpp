/*
 * Exports whose work is not built yet. Each one answers ResultNotSupported and writes
 * nothing, so a host sees plainly that the operation is not available; the dialog procedures
 * handle no message.
 *
 * When a subsystem implements an export, the function moves from here into the subsystem's
 * own file (its declaration stays in driver_api.h), that file joins xodrv32_core through
 * `target_sources(xodrv32_core PRIVATE ...)` in the subsystem folder's CMakeLists.txt, and
 * the export's lines here are deleted. The body runs inside xo::guardExport.
 */
#include "interface/driver_api.h"

extern "C" {

int32_t XO_EXPORT_CALL SQLNRecurringRecordsToRead(DataFileHandle*, uint32_t*, void*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLReadNextRecurringRecord(OraSession*, DataFileHandle*, uint8_t*, int16_t*,
                                                  uint8_t*, int16_t*, int16_t*, int32_t*, char*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLReadFlatRecord(OraSession*, DataFileHandle*, uint8_t*, int16_t*, uint8_t*,
                                         int16_t*, int16_t*, char*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLLookupMatchingRecurringRecord(OraSession*, DataFileHandle*, const void*,
                                                        void*, uint16_t, uint16_t, uint8_t*,
                                                        int16_t*, uint8_t*, int16_t*, int16_t*,
                                                        char*) {
  return ResultNotSupported;
}

int32_t XO_EXPORT_CALL SQLFetchMemoField(void*, char**, void*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLFreeMemoField(char**, void*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLFetchPersistentMemoField(DataFileHandle*, const MemoReference*, char**,
                                                   void*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLFreePersistentMemoField(void*, char**, void*) {
  return ResultNotSupported;
}

}  // extern "C"
