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

BOOL CALLBACK FetchInputDlgProc(HWND, UINT, UINT, LONG) {
  return FALSE;
}
BOOL CALLBACK FetchOptionsDlgProc(HWND, UINT, UINT, LONG) {
  return FALSE;
}
BOOL CALLBACK SQLServerDlgProc(HWND, UINT, UINT, LONG) {
  return FALSE;
}

extern "C" {

int32_t XO_EXPORT_CALL SQLLogOnSQLServerVer16(LogonInfo*, OraSession**, char*, uint16_t, char*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLLogOnSQLServerWithPrivateInfo(void*, void*, Lda_Def*, void*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLLogOffSQLServer(OraSession*, void*) {
  return ResultNotSupported;
}

int32_t XO_EXPORT_CALL SQLFetchTableNameListVer19(OraSession*, void*, char**, int16_t*, uint16_t,
                                                  uint32_t*, FetchOptions*, char*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLOpenDataFileIfRecognizedVer19(OraSession*, OpenRequest*, const char*,
                                                        int16_t, void*, int16_t*, DataFileHandle**,
                                                        void*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLOpenDataFileAndIndexChoice(OraSession*, void*, const char*, int16_t*,
                                                     void*, DataFileHandle**, void*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLOpenDataAndIndexFileIfRecog(void*, void*, void*, void*, int16_t*, void*,
                                                      void*, void*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLCloseDataFile(void*, DataFileHandle**, void*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLFetchDataFileInfo(DataFileHandle*, void*, DataFileInfo**, char*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLFreeDataFileInfo(DataFileInfo**, void*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLFetchDataFileIndexInfo(DataFileHandle*, DataFileInfo*,
                                                 DataFileIndexInfo**, void*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLFreeDataFileIndexInfo(DataFileIndexInfo**, void*) {
  return ResultNotSupported;
}

int32_t XO_EXPORT_CALL SQLBuildAndExecSQLQueryVer20(OraSession*, OpenRequest*, DataFileHandle**,
                                                    DataFileInfo**, ParamList**, SortList*, void*,
                                                    DataFileIndexInfo**, uint16_t,
                                                    SelectionCondition**, uint16_t, TableLink**,
                                                    uint16_t, uint16_t, uint16_t, ClauseOverrides*,
                                                    SQLQuery*, char*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLFreeSQLQueryVer110(SQLQuery*, void*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLTermDataFileForReading(DataFileHandle*, void*) {
  return ResultNotSupported;
}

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

int32_t XO_EXPORT_CALL SQLFetchTableParamInfo(DataFileHandle*, ParamList**, void*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLFreeTableParamInfo(ParamList**, void*) {
  return ResultNotSupported;
}
int32_t XO_EXPORT_CALL SQLPromptForTableParams(ParamList*, ParamList**, void*) {
  return ResultNotSupported;
}

}  // extern "C"
