/*
 * The driver's export table as data: ordinal, exported name and argument count of each of the
 * 52 exports, in ordinal order. The host loader resolves the exports from it and the tests
 * check the module against it.
 *
 * XO_DRIVER_DIALOG_EXPORTS(X) calls X(ordinal, function, argumentCount) for the three dialog
 * procedures, whose exported names are decorated (XO_DIALOG_EXPORT_NAME gives the name on
 * the current platform); XO_DRIVER_PLAIN_EXPORTS(X) does the same for the 49 exports with
 * plain names.
 */
#ifndef XO_DRIVER_INTERFACE_EXPORT_LIST_H
#define XO_DRIVER_INTERFACE_EXPORT_LIST_H

// Exported name of a dialog procedure: on Win32 the Microsoft decoration of
// BOOL __stdcall f(HWND, UINT, UINT, LONG); natively the C++ symbol of the same signature
// (the native module exports that symbol as is).
#ifdef _WIN32
#define XO_DIALOG_EXPORT_NAME(function) "?" #function "@@YGHPAUHWND__@@IIJ@Z"
#else
#define XO_DIALOG_EXPORT_NAME(function) XO_DIALOG_EXPORT_NAME_NATIVE_##function
#define XO_DIALOG_EXPORT_NAME_NATIVE_FetchInputDlgProc "_Z17FetchInputDlgProcP6HWND__jji"
#define XO_DIALOG_EXPORT_NAME_NATIVE_FetchOptionsDlgProc "_Z19FetchOptionsDlgProcP6HWND__jji"
#define XO_DIALOG_EXPORT_NAME_NATIVE_SQLServerDlgProc "_Z16SQLServerDlgProcP6HWND__jji"
#endif

#define XO_DRIVER_DIALOG_EXPORTS(X) \
  X(1, FetchInputDlgProc, 4)        \
  X(2, FetchOptionsDlgProc, 4)      \
  X(3, SQLServerDlgProc, 4)

#define XO_DRIVER_PLAIN_EXPORTS(X)            \
  X(4, PhysSQLVersionNumber, 3)               \
  X(5, SQLBuildAndExecSQLQueryVer20, 18)      \
  X(6, SQLCanBuildIndex, 2)                   \
  X(7, SQLCanFetchDataFileIndexInfo, 2)       \
  X(8, SQLCanFetchDataFileInfo, 2)            \
  X(9, SQLCanFetchNRecurringRecords, 2)       \
  X(10, SQLCanReadRangeOfValues, 2)           \
  X(11, SQLCanReadSortedOrder, 2)             \
  X(12, SQLCanRecognizeDataFile, 2)           \
  X(13, SQLCanUseFileLocking, 3)              \
  X(14, SQLCanUseRecordLocking, 3)            \
  X(15, SQLChooseSQLTable, 4)                 \
  X(16, SQLCloseDataFile, 3)                  \
  X(17, SQLFetchDataFileIndexInfo, 4)         \
  X(18, SQLFetchDataFileInfo, 4)              \
  X(19, SQLFetchDatabaseNameVer17, 5)         \
  X(20, SQLFetchDatabasebitmap, 3)            \
  X(21, SQLFetchJoinOptionInfo, 4)            \
  X(22, SQLFetchMemoField, 3)                 \
  X(23, SQLFetchPersistentMemoField, 4)       \
  X(24, SQLFetchTableNameListVer19, 8)        \
  X(25, SQLFetchTableParamInfo, 3)            \
  X(26, SQLFreeDataFileIndexInfo, 2)          \
  X(27, SQLFreeDataFileInfo, 2)               \
  X(28, SQLFreeDatabaseNameVer17, 3)          \
  X(29, SQLFreeDatabasebitmap, 2)             \
  X(30, SQLFreeJoinOptionInfo, 3)             \
  X(31, SQLFreeMemoField, 2)                  \
  X(32, SQLFreePersistentMemoField, 3)        \
  X(33, SQLFreeSQLQueryVer110, 2)             \
  X(34, SQLFreeTableNameList, 3)              \
  X(35, SQLFreeTableParamInfo, 2)             \
  X(36, SQLInitPhysicalDatabase, 1)           \
  X(37, SQLLogOffSQLServer, 2)                \
  X(38, SQLLogOnSQLServerVer16, 5)            \
  X(39, SQLLogOnSQLServerWithPrivateInfo, 4)  \
  X(40, SQLLookupMatchingRecurringRecord, 12) \
  X(41, SQLNRecurringRecordsToRead, 3)        \
  X(42, SQLOpenDataAndIndexFileIfRecog, 8)    \
  X(43, SQLOpenDataFileAndIndexChoice, 7)     \
  X(44, SQLOpenDataFileIfRecognizedVer19, 8)  \
  X(45, SQLPromptForTableParams, 3)           \
  X(46, SQLReadFlatRecord, 8)                 \
  X(47, SQLReadNextRecurringRecord, 9)        \
  X(48, SQLServerCompatible, 4)               \
  X(49, SQLTermDataFileForReading, 2)         \
  X(50, SQLTermPhysicalDatabase, 1)           \
  X(51, SQLUseFileLocking, 2)                 \
  X(52, SQLUseRecordLocking, 2)

namespace xo {
constexpr int DriverExportCount = 52;
}

#endif
