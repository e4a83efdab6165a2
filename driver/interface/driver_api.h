/*
 * The driver's host interface: return codes, field type codes, the records that cross the
 * export boundary and the 52 exported functions.
 *
 * Every record here has the report engine's byte-exact little-endian layout, packed on 2-byte
 * boundaries (a 4-byte pointer may sit at an offset that is not a multiple of 4). The 32-bit
 * build checks every offset and size at compile time; 64-bit builds keep the field order with
 * 8-byte pointers so that the same sources run natively. The host stand-in and the tests use
 * this header too.
 *
 * Calling convention: every export is stdcall on Win32 (the callee removes its arguments, one
 * 32-bit slot each, so the argument counts below are binding even where an argument is not
 * read); natively it is the platform's C convention. A 16-bit argument travels in the low half
 * of its slot and is declared with a 16-bit type.
 */
#ifndef XO_DRIVER_INTERFACE_DRIVER_API_H
#define XO_DRIVER_INTERFACE_DRIVER_API_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "oci7.h"

#if defined(_WIN32)
#define XO_EXPORT_CALL __stdcall
#else
#define XO_EXPORT_CALL
#endif

#if (defined(_WIN32) && !defined(_WIN64)) || UINTPTR_MAX == 0xFFFFFFFFu
#define XO_HOST_LAYOUT_32 1
#else
#define XO_HOST_LAYOUT_32 0
#endif

// Return codes of every export that reports a result (the dialog procedures excepted).
enum : int32_t {
  ResultOk = 0,
  ResultError = 1,         // the message buffer holds the reason
  ResultNoMemory = 2,      // outputs left empty
  ResultCancelled = 6,     // Cancel in a dialog, or No to a "Proceed?" warning
  ResultFailed = 7,        // a server operation failed without a message text
  ResultNotSupported = 8,  // not offered by this driver
  ResultRejected = 9,      // the request cannot be carried out for this object
  ResultLogonFailed = 12,  // silent logon failed, or shared mode without a logon area
};

// Host field type codes (16-bit).
enum : uint16_t {
  Int16Field = 2,
  Int32Field = 4,
  NumberField = 6,  // the value times 100
  DateField = 9,    // Julian Day Number minus 1
  StringField = 11,
  MemoField = 13,      // a MemoReference in the record buffer
  DateTimeField = 15,  // day number plus seconds since midnight
};

// Kind of an object the host reports on (16-bit in every record and argument).
enum DataFileKind : int16_t {
  Table = 1,            // table, view or synonym
  StoredProcedure = 2,  // stand-alone or packaged procedure
};

// How DATE columns are described (the handle's dateMode).
enum : uint16_t {
  AsDate = 0,
  AsString = 1,
  AsDateTime = 2,
};

// Sizes of the fixed texts the interface names.
constexpr std::size_t MessageBufferSize = 255;
constexpr std::size_t JoinCaptionSize = 255;

// Driver objects the host holds only as opaque pointers.
struct OraSession;
struct DataFileHandle;

#pragma pack(push, 2)

// The host's logon record, in and out of SQLLogOnSQLServerVer16.
struct LogonInfo {
  char reserved0[255];  // not read or written
  char serverName[255];
  char databaseName[255];
  char userId[255];
  int16_t reserved1020;    // not read or written
  int16_t logonState1022;  // set to 0 at every logon not made in shared-connection mode
  int16_t logonState1024;  // set to 0 together with logonState1022
};

// Options of the table-name list, edited by the options dialog.
struct FetchOptions {
  int16_t tables;
  int16_t views;
  int16_t systemTables;
  int16_t synonyms;
  int16_t procedures;
  int16_t reserved10;  // not read or written
  char tableNamePattern[129];
  char creatorPattern[129];
  int16_t showDialog;
  int16_t countFirst;
  int16_t warnThreshold;
};

// Options block the request record points to (the open call reads dateMode only).
struct QueryOptions {
  int16_t dateMode;
  int16_t countFirst;
  uint16_t warnThreshold;
};

// The host's request record of the open and build calls: the driver reads only the pointer
// at byte 1026; the bytes before it are the host's.
struct OpenRequest {
  char hostData[1026];
  QueryOptions* queryOptions;  // may be null
};

struct FieldInfo {
  char* columnName;
  uint16_t fieldType;
  uint16_t fieldLength;
  uint32_t reserved8;   // written 0
  uint16_t reserved12;  // written 0
  uint16_t reserved14;  // written 1
  int16_t oracleType;
  uint16_t offset;
  uint16_t size;
  uint16_t decimals;
  // Filled by the host before a query build.
  int16_t inRecord;
  uint16_t recordOffset;
  int16_t inExtra;
  uint16_t extraOffset;
};

struct DataFileInfo {
  uint16_t kind;
  char* tableName;
  uint16_t totalSize;
  uint16_t fieldCount;
  FieldInfo* fields;
  // Filled by the host before a query build.
  int16_t reserved14;
  uint16_t recordFieldCount;
  int16_t reserved18;
  uint16_t extraFieldCount;
};

struct IndexEntry {
  uint16_t reserved0;  // written 0
  uint16_t keyFieldCount;
  uint16_t* keyFields;
  uint32_t reserved8;   // written 0
  uint16_t reserved12;  // written 0
  uint16_t reserved14;  // written 0
  uint16_t reserved16;  // written 1
  uint16_t reserved18;  // written 1
  uint32_t reserved20;  // written 0
  uint32_t reserved24;  // written 0
  uint16_t reserved28;  // written 1
  uint16_t reserved30;  // written 1
};

struct DataFileIndexInfo {
  uint16_t entryCount;
  IndexEntry* entries;
  // The host's index choice, read in deferred mode.
  uint16_t chosenEntry;
  uint16_t useAlternateEntry;
  uint16_t alternateEntry;
  char hostReserved[508];
};

struct SortEntry {
  char* sortField;
  char* sortTable;
  int16_t ascending;
};

struct SortList {
  SortEntry* sortEntries;
  uint16_t sortCount;
};

struct ClauseOverrides {
  char reserved0[6];
  int16_t omitFromList;
  char* fromBefore;
  char* fromAfter;
  int16_t omitWhere;
  char* whereBefore;
  char* whereAfter;
  int16_t omitOrderBy;
  char* orderByBefore;
  char* orderByAfter;
};

struct SQLQuery {
  char* selectKeyword;
  char* selectList;
  int16_t reserved8;  // written 0
  char* fromKeyword;
  char* fromList;
  char* whereKeyword;
  char* whereText;
  char* orderByKeyword;
  char* orderByList;
  int16_t isProcedureCall;
};

struct SelectionRange {
  void* low;  // null: no lower bound
  int16_t lowInclusive;
  void* high;  // null: no upper bound
  int16_t highInclusive;
};

struct SelectionCondition {
  char* tableAlias;
  char* fieldName;
  uint16_t valueType;
  int16_t reserved10;  // not read
  int16_t include;
  uint16_t rangeCount;
  SelectionRange* ranges;
};

struct TableLink {
  DataFileInfo* fromTable;
  DataFileInfo* toTable;
  uint16_t fromFields[10];
  uint16_t toFields[10];
  uint16_t fieldPairCount;
  uint16_t joinType;
};

// A memo value's place in its store, kept in the host's record buffer.
struct MemoReference {
  uint32_t length;
  uint32_t start;
  uint16_t fieldNumber;  // 1-based index in the table's field map
};

struct ProcParameter {
  uint32_t failed;
  int16_t typeCode;
  void* value;
  char* name;
  int32_t precision;
  int16_t scale;
  uint32_t valueLength;
  uint32_t reserved24;  // written 0
};

struct ParamList {
  uint32_t failed;
  ProcParameter** items;
  uint32_t count;
};

#pragma pack(pop)

// One join type offered for links: 257 bytes, so not even the 2-byte packing may pad it.
#pragma pack(push, 1)
struct JoinOption {
  int16_t code;
  char caption[JoinCaptionSize];
};
#pragma pack(pop)

#if XO_HOST_LAYOUT_32
#define XO_LAYOUT(rec, field, off) \
  static_assert(offsetof(rec, field) == (off), #rec "." #field " at byte " #off)
#define XO_SIZE(rec, bytes) static_assert(sizeof(rec) == (bytes), #rec " is " #bytes " bytes")

XO_LAYOUT(LogonInfo, serverName, 255);
XO_LAYOUT(LogonInfo, databaseName, 510);
XO_LAYOUT(LogonInfo, userId, 765);
XO_LAYOUT(LogonInfo, reserved1020, 1020);
XO_LAYOUT(LogonInfo, logonState1022, 1022);
XO_LAYOUT(LogonInfo, logonState1024, 1024);
XO_SIZE(LogonInfo, 1026);

XO_LAYOUT(FetchOptions, views, 2);
XO_LAYOUT(FetchOptions, systemTables, 4);
XO_LAYOUT(FetchOptions, synonyms, 6);
XO_LAYOUT(FetchOptions, procedures, 8);
XO_LAYOUT(FetchOptions, tableNamePattern, 12);
XO_LAYOUT(FetchOptions, creatorPattern, 141);
XO_LAYOUT(FetchOptions, showDialog, 270);
XO_LAYOUT(FetchOptions, countFirst, 272);
XO_LAYOUT(FetchOptions, warnThreshold, 274);
XO_SIZE(FetchOptions, 276);

XO_LAYOUT(QueryOptions, countFirst, 2);
XO_LAYOUT(QueryOptions, warnThreshold, 4);
XO_SIZE(QueryOptions, 6);
XO_LAYOUT(OpenRequest, queryOptions, 1026);

XO_LAYOUT(FieldInfo, fieldType, 4);
XO_LAYOUT(FieldInfo, fieldLength, 6);
XO_LAYOUT(FieldInfo, reserved8, 8);
XO_LAYOUT(FieldInfo, reserved12, 12);
XO_LAYOUT(FieldInfo, reserved14, 14);
XO_LAYOUT(FieldInfo, oracleType, 16);
XO_LAYOUT(FieldInfo, offset, 18);
XO_LAYOUT(FieldInfo, size, 20);
XO_LAYOUT(FieldInfo, decimals, 22);
XO_LAYOUT(FieldInfo, inRecord, 24);
XO_LAYOUT(FieldInfo, recordOffset, 26);
XO_LAYOUT(FieldInfo, inExtra, 28);
XO_LAYOUT(FieldInfo, extraOffset, 30);
XO_SIZE(FieldInfo, 32);

XO_LAYOUT(DataFileInfo, tableName, 2);
XO_LAYOUT(DataFileInfo, totalSize, 6);
XO_LAYOUT(DataFileInfo, fieldCount, 8);
XO_LAYOUT(DataFileInfo, fields, 10);
XO_LAYOUT(DataFileInfo, reserved14, 14);
XO_LAYOUT(DataFileInfo, recordFieldCount, 16);
XO_LAYOUT(DataFileInfo, reserved18, 18);
XO_LAYOUT(DataFileInfo, extraFieldCount, 20);
XO_SIZE(DataFileInfo, 22);

XO_LAYOUT(IndexEntry, keyFieldCount, 2);
XO_LAYOUT(IndexEntry, keyFields, 4);
XO_LAYOUT(IndexEntry, reserved8, 8);
XO_LAYOUT(IndexEntry, reserved12, 12);
XO_LAYOUT(IndexEntry, reserved14, 14);
XO_LAYOUT(IndexEntry, reserved16, 16);
XO_LAYOUT(IndexEntry, reserved18, 18);
XO_LAYOUT(IndexEntry, reserved20, 20);
XO_LAYOUT(IndexEntry, reserved24, 24);
XO_LAYOUT(IndexEntry, reserved28, 28);
XO_LAYOUT(IndexEntry, reserved30, 30);
XO_SIZE(IndexEntry, 32);

XO_LAYOUT(DataFileIndexInfo, entries, 2);
XO_LAYOUT(DataFileIndexInfo, chosenEntry, 6);
XO_LAYOUT(DataFileIndexInfo, useAlternateEntry, 8);
XO_LAYOUT(DataFileIndexInfo, alternateEntry, 10);
XO_SIZE(DataFileIndexInfo, 520);

XO_LAYOUT(SortList, sortCount, 4);
XO_SIZE(SortList, 6);
XO_LAYOUT(SortEntry, sortTable, 4);
XO_LAYOUT(SortEntry, ascending, 8);
XO_SIZE(SortEntry, 10);

XO_LAYOUT(ClauseOverrides, omitFromList, 6);
XO_LAYOUT(ClauseOverrides, fromBefore, 8);
XO_LAYOUT(ClauseOverrides, fromAfter, 12);
XO_LAYOUT(ClauseOverrides, omitWhere, 16);
XO_LAYOUT(ClauseOverrides, whereBefore, 18);
XO_LAYOUT(ClauseOverrides, whereAfter, 22);
XO_LAYOUT(ClauseOverrides, omitOrderBy, 26);
XO_LAYOUT(ClauseOverrides, orderByBefore, 28);
XO_LAYOUT(ClauseOverrides, orderByAfter, 32);
XO_SIZE(ClauseOverrides, 36);

XO_LAYOUT(SQLQuery, selectList, 4);
XO_LAYOUT(SQLQuery, reserved8, 8);
XO_LAYOUT(SQLQuery, fromKeyword, 10);
XO_LAYOUT(SQLQuery, fromList, 14);
XO_LAYOUT(SQLQuery, whereKeyword, 18);
XO_LAYOUT(SQLQuery, whereText, 22);
XO_LAYOUT(SQLQuery, orderByKeyword, 26);
XO_LAYOUT(SQLQuery, orderByList, 30);
XO_LAYOUT(SQLQuery, isProcedureCall, 34);
XO_SIZE(SQLQuery, 36);

XO_LAYOUT(SelectionCondition, fieldName, 4);
XO_LAYOUT(SelectionCondition, valueType, 8);
XO_LAYOUT(SelectionCondition, include, 12);
XO_LAYOUT(SelectionCondition, rangeCount, 14);
XO_LAYOUT(SelectionCondition, ranges, 16);
XO_SIZE(SelectionCondition, 20);

XO_LAYOUT(SelectionRange, lowInclusive, 4);
XO_LAYOUT(SelectionRange, high, 6);
XO_LAYOUT(SelectionRange, highInclusive, 10);
XO_SIZE(SelectionRange, 12);

XO_LAYOUT(TableLink, toTable, 4);
XO_LAYOUT(TableLink, fromFields, 8);
XO_LAYOUT(TableLink, toFields, 28);
XO_LAYOUT(TableLink, fieldPairCount, 48);
XO_LAYOUT(TableLink, joinType, 50);
XO_SIZE(TableLink, 52);

XO_LAYOUT(MemoReference, start, 4);
XO_LAYOUT(MemoReference, fieldNumber, 8);
XO_SIZE(MemoReference, 10);

XO_LAYOUT(ParamList, items, 4);
XO_LAYOUT(ParamList, count, 8);
XO_SIZE(ParamList, 12);

XO_LAYOUT(ProcParameter, typeCode, 4);
XO_LAYOUT(ProcParameter, value, 6);
XO_LAYOUT(ProcParameter, name, 10);
XO_LAYOUT(ProcParameter, precision, 14);
XO_LAYOUT(ProcParameter, scale, 18);
XO_LAYOUT(ProcParameter, valueLength, 20);
XO_LAYOUT(ProcParameter, reserved24, 24);
XO_SIZE(ProcParameter, 28);

XO_LAYOUT(JoinOption, caption, 2);
XO_SIZE(JoinOption, 257);

#undef XO_LAYOUT
#undef XO_SIZE
#endif

// The three dialog procedures: C++ functions with the Windows dialog-procedure signature,
// exported under their decorated names (which encode the signature). Natively the signature
// (window, message, 32-bit word parameter, 32-bit long parameter) is kept as well.
BOOL CALLBACK FetchInputDlgProc(HWND dialog, UINT message, UINT wParam, LONG lParam);
BOOL CALLBACK FetchOptionsDlgProc(HWND dialog, UINT message, UINT wParam, LONG lParam);
BOOL CALLBACK SQLServerDlgProc(HWND dialog, UINT message, UINT wParam, LONG lParam);

extern "C" {

// Version, capabilities and operations not offered.
int32_t XO_EXPORT_CALL PhysSQLVersionNumber(uint16_t* major, uint16_t* minor, void* unused3);
int32_t XO_EXPORT_CALL SQLCanBuildIndex(uint32_t* answer, void* unused2);
int32_t XO_EXPORT_CALL SQLCanFetchDataFileIndexInfo(uint32_t* answer, void* unused2);
int32_t XO_EXPORT_CALL SQLCanFetchDataFileInfo(uint16_t* answer, void* unused2);
int32_t XO_EXPORT_CALL SQLCanFetchNRecurringRecords(uint16_t* answer, void* unused2);
int32_t XO_EXPORT_CALL SQLCanReadRangeOfValues(uint16_t* answer, void* unused2);
int32_t XO_EXPORT_CALL SQLCanReadSortedOrder(uint16_t* answer, void* unused2);
int32_t XO_EXPORT_CALL SQLCanRecognizeDataFile(uint16_t* answer, void* unused2);
int32_t XO_EXPORT_CALL SQLCanUseFileLocking(uint16_t* answer1, uint16_t* answer2, void* unused3);
int32_t XO_EXPORT_CALL SQLCanUseRecordLocking(uint16_t* answer1, uint16_t* answer2, void* unused3);
int32_t XO_EXPORT_CALL SQLServerCompatible(uint16_t* answer1, uint16_t* answer2, uint16_t* answer3,
                                           void* unused4);
int32_t XO_EXPORT_CALL SQLChooseSQLTable(void* unused1, void* unused2, void* unused3,
                                         void* unused4);
int32_t XO_EXPORT_CALL SQLUseFileLocking(void* unused1, void* unused2);
int32_t XO_EXPORT_CALL SQLUseRecordLocking(void* unused1, void* unused2);

// Start-up and shut-down.
int32_t XO_EXPORT_CALL SQLInitPhysicalDatabase(void* unused1);
int32_t XO_EXPORT_CALL SQLTermPhysicalDatabase(void* unused1);

// Database name, join options, bitmap, table-name texts.
int32_t XO_EXPORT_CALL SQLFetchDatabaseNameVer17(char** names, void* unused2, uint16_t* count,
                                                 void* unused4, void* unused5);
int32_t XO_EXPORT_CALL SQLFreeDatabaseNameVer17(char** names, uint16_t count, void* unused3);
int32_t XO_EXPORT_CALL SQLFetchJoinOptionInfo(JoinOption** options, void* unused2, uint16_t* count,
                                              void* unused4);
int32_t XO_EXPORT_CALL SQLFreeJoinOptionInfo(JoinOption** options, uint16_t count, void* unused3);
int32_t XO_EXPORT_CALL SQLFetchDatabasebitmap(HMODULE* module, const char** stem, void* unused3);
int32_t XO_EXPORT_CALL SQLFreeDatabasebitmap(HMODULE* module, void* unused2);
int32_t XO_EXPORT_CALL SQLFreeTableNameList(char** names, int32_t count, void* unused3);

// Session.
int32_t XO_EXPORT_CALL SQLLogOnSQLServerVer16(LogonInfo* logon, OraSession** session,
                                              char* password, uint16_t silent, char* errorText);
int32_t XO_EXPORT_CALL SQLLogOnSQLServerWithPrivateInfo(void* unused1, void* unused2,
                                                        Lda_Def* logonArea, void* unused4);
int32_t XO_EXPORT_CALL SQLLogOffSQLServer(OraSession* session, void* unused2);

// Catalogue.
int32_t XO_EXPORT_CALL SQLFetchTableNameListVer19(OraSession* session, void* unused2, char** names,
                                                  int16_t* kinds, uint16_t capacity,
                                                  uint32_t* count, FetchOptions* options,
                                                  char* errorText);
int32_t XO_EXPORT_CALL SQLOpenDataFileIfRecognizedVer19(OraSession* session, OpenRequest* request,
                                                        const char* name, int16_t kind,
                                                        void* unused5, int16_t* recognised,
                                                        DataFileHandle** handle, void* unused8);
int32_t XO_EXPORT_CALL SQLOpenDataFileAndIndexChoice(OraSession* session, void* unused2,
                                                     const char* name, int16_t* kind, void* unused5,
                                                     DataFileHandle** handle, void* unused7);
int32_t XO_EXPORT_CALL SQLOpenDataAndIndexFileIfRecog(void* unused1, void* unused2, void* unused3,
                                                      void* unused4, int16_t* recognised,
                                                      void* unused6, void* unused7, void* unused8);
int32_t XO_EXPORT_CALL SQLCloseDataFile(void* unused1, DataFileHandle** handle, void* unused3);
int32_t XO_EXPORT_CALL SQLFetchDataFileInfo(DataFileHandle* handle, void* unused2,
                                            DataFileInfo** info, char* errorText);
int32_t XO_EXPORT_CALL SQLFreeDataFileInfo(DataFileInfo** info, void* unused2);
int32_t XO_EXPORT_CALL SQLFetchDataFileIndexInfo(DataFileHandle* handle, DataFileInfo* info,
                                                 DataFileIndexInfo** indexInfo, void* unused4);
int32_t XO_EXPORT_CALL SQLFreeDataFileIndexInfo(DataFileIndexInfo** indexInfo, void* unused2);

// Query building and execution.
int32_t XO_EXPORT_CALL SQLBuildAndExecSQLQueryVer20(
    OraSession* session, OpenRequest* request, DataFileHandle** tables, DataFileInfo** infos,
    ParamList** parameterLists, SortList* sortList, void* unused7, DataFileIndexInfo** indexInfos,
    uint16_t tableCount, SelectionCondition** conditions, uint16_t conditionCount,
    TableLink** links, uint16_t linkCount, uint16_t runNow, uint16_t displayOnly,
    ClauseOverrides* overrides, SQLQuery* query, char* errorText);
int32_t XO_EXPORT_CALL SQLFreeSQLQueryVer110(SQLQuery* query, void* unused2);
int32_t XO_EXPORT_CALL SQLTermDataFileForReading(DataFileHandle* handle, void* unused2);

// Record reading.
int32_t XO_EXPORT_CALL SQLNRecurringRecordsToRead(DataFileHandle* handle, uint32_t* count,
                                                  void* unused3);
int32_t XO_EXPORT_CALL SQLReadNextRecurringRecord(OraSession* session, DataFileHandle* handle,
                                                  uint8_t* record, int16_t* nullFlags,
                                                  uint8_t* extraRecord, int16_t* extraNullFlags,
                                                  int16_t* delivered, int32_t* recurring,
                                                  char* errorText);
int32_t XO_EXPORT_CALL SQLReadFlatRecord(OraSession* session, DataFileHandle* handle,
                                         uint8_t* record, int16_t* nullFlags, uint8_t* extraRecord,
                                         int16_t* extraNullFlags, int16_t* delivered,
                                         char* errorText);
int32_t XO_EXPORT_CALL SQLLookupMatchingRecurringRecord(
    OraSession* session, DataFileHandle* handle, const void* keyValue, void* unused4,
    uint16_t valueType, uint16_t newKey, uint8_t* record, int16_t* nullFlags, uint8_t* extraRecord,
    int16_t* extraNullFlags, int16_t* delivered, char* errorText);

// Memo fields.
int32_t XO_EXPORT_CALL SQLFetchMemoField(void* unused1, char** text, void* unused3);
int32_t XO_EXPORT_CALL SQLFreeMemoField(char** text, void* unused2);
int32_t XO_EXPORT_CALL SQLFetchPersistentMemoField(DataFileHandle* handle,
                                                   const MemoReference* reference, char** text,
                                                   void* unused4);
int32_t XO_EXPORT_CALL SQLFreePersistentMemoField(void* unused1, char** text, void* unused3);

// Stored procedures.
int32_t XO_EXPORT_CALL SQLFetchTableParamInfo(DataFileHandle* handle, ParamList** list,
                                              void* unused3);
int32_t XO_EXPORT_CALL SQLFreeTableParamInfo(ParamList** list, void* unused2);
int32_t XO_EXPORT_CALL SQLPromptForTableParams(ParamList* list, ParamList** edited, void* unused3);

}  // extern "C"

#endif
