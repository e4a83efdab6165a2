/*
 * SQLFetchDataFileInfo: counting an object's columns (in the data dictionary for a table,
 * view or synonym; by running a stored procedure into its cursor variable), describing them
 * and mapping each to the host's field type.
 */
#include <cstring>
#include <memory>
#include <string>

#include "catalogue/column_info.h"
#include "handle/data_file_handle.h"
#include "interface/allocator.h"
#include "oracle/oci_error.h"
#include "oracle/statement.h"
#include "procedures/procedure_call.h"

namespace xo {
namespace {

using SqlText = std::basic_string<char, std::char_traits<char>, XoAllocator<char>>;

struct InfoDeleter {
  void operator()(DataFileInfo* info) const noexcept { releaseDataFileInfo(info); }
};
using InfoPtr = std::unique_ptr<DataFileInfo, InfoDeleter>;

void writeMessage(char* errorText, const char* message) noexcept {
  if (errorText != nullptr)
    copyBounded(errorText, MessageBufferSize, message);
}

void writeOracleMessage(OraCursor& cursor, uint16_t code, char* errorText) noexcept {
  if (errorText != nullptr)
    oracleMessage(cursor.logonArea(), code, errorText, MessageBufferSize);
}

// Appends `text` as the inside of a string literal: every single quote doubled.
void appendLiteralText(SqlText& sql, const char* begin, const char* end) {
  for (const char* c = begin; c != end; ++c) {
    if (*c == '\'')
      sql += '\'';
    sql += *c;
  }
}

struct QualifiedName {
  const char* owner;
  const char* ownerEnd;
  const char* object;
  const char* objectEnd;
};

// The object's type from the dictionary; false when the lookup could not run (result 9).
// No row leaves `type` empty.
bool lookUpObjectType(OraCursor& cursor, const QualifiedName& name, char* type,
                      std::size_t typeSize) {
  SqlText sql = "select object_type from all_objects where owner = '";
  appendLiteralText(sql, name.owner, name.ownerEnd);
  sql += "' and object_name = '";
  appendLiteralText(sql, name.object, name.objectEnd);
  sql += "'";
  return queryText(cursor.secondaryArea(), cursor.logonArea(), sql.c_str(), type, typeSize) ==
         OraSuccess;
}

// Column count of a table, view or synonym from the dictionary. ResultOk with the count, or
// the failure's result with its message written.
int32_t countTableColumns(OraCursor& cursor, const char* fullName, int32_t& count,
                          char* errorText) {
  const char* period = std::strchr(fullName, '.');
  if (period == nullptr)
    return ResultRejected;
  QualifiedName name{fullName, period, period + 1, period + 1 + std::strlen(period + 1)};

  char objectType[35];
  if (!lookUpObjectType(cursor, name, objectType, sizeof objectType))
    return ResultRejected;

  SqlText sql = "SELECT COUNT(COLUMN_NAME) FROM SYS.ALL_TAB_COLUMNS";
  if (std::strcmp(objectType, "SYNONYM") == 0) {
    // The synonym's target is matched on its owner as well as its name: another owner's
    // object of the same name would add its columns to the count.
    sql += " A, SYS.ALL_SYNONYMS B WHERE B.OWNER = '";
    appendLiteralText(sql, name.owner, name.ownerEnd);
    sql += "' AND B.SYNONYM_NAME = '";
    appendLiteralText(sql, name.object, name.objectEnd);
    sql += "' AND A.TABLE_NAME = B.TABLE_NAME AND A.OWNER = B.TABLE_OWNER";
  } else {
    sql += " WHERE OWNER = '";
    appendLiteralText(sql, name.owner, name.ownerEnd);
    sql += "' AND TABLE_NAME = '";
    appendLiteralText(sql, name.object, name.objectEnd);
    sql += "'";
  }

  bool counted = cursor.addColumn(1, 2, Int16Field, 2) == 0;
  if (counted) {
    cursor.setArrayMode(0);
    counted = cursor.parse(sql.c_str(), xo::ParseMode::Deferred) == 0 &&
              cursor.executeAndFetch() == 0 && cursor.fetchNext() == 0 &&
              cursor.columnCount() >= 1 && cursor.hasCurrentRow();
  }
  if (counted) {
    const ColumnBinding& column = cursor.binding(0);
    const std::size_t row = static_cast<std::size_t>(cursor.currentRow());
    counted = column.returnCodes[row] == 0;
    if (counted) {
      int16_t value;
      std::memcpy(&value, column.slot(row), sizeof value);
      count = value;
    }
  }
  if (!counted) {
    if (errorText != nullptr)
      cursor.errorText(errorText, MessageBufferSize);
    return ResultError;
  }
  return ResultOk;
}

// Column count of a procedure's result set: its parameters are described and prompted for,
// and it is run so that its cursor variable is open in the primary area.
int32_t countProcedureColumns(OraCursor& cursor, const DescribeRequest& request, int32_t& count,
                              char* errorText) {
  int32_t described =
      describeProcedureParameters(&cursor, request.name, *request.parameters, errorText);
  if (described != ResultOk)
    return described;
  int32_t run =
      openProcedureCursor(cursor, request.name, *request.parameters, cursor.primaryArea());
  if (run == ResultRejected) {
    writeMessage(errorText, UnusableProcedureMessage);
    return ResultError;
  }
  if (run != ResultOk) {
    if (run == ResultFailed) {
      // The block failed on the secondary area: its code, not the primary area's, says why.
      writeOracleMessage(cursor, cursor.secondaryArea().rc, errorText);
      return ResultError;
    }
    return run;
  }
  // Without a cursor variable the procedure opened no result set: nothing to describe.
  count = 0;
  if (firstCursorParameter(*request.parameters) == nullptr)
    return ResultOk;

  Statement resultSet = Statement::onPrimary(cursor);
  for (sword position = 1;; ++position) {
    DescribedColumn column;
    uint16_t code = resultSet.describeColumn(position, column);
    if (code == OraEndOfColumns)
      break;
    if (code != OraSuccess) {
      writeOracleMessage(cursor, code, errorText);
      return ResultError;
    }
    ++count;
  }
  return ResultOk;
}

// Describes positions 1 to info.fieldCount of `statement` into info's fields.
int32_t describeColumns(Statement& statement, uint16_t dateMode, DataFileInfo& info) noexcept {
  FieldInfo* fields = info.fields;
  uint32_t offset = 0;
  for (uint16_t i = 0; i < info.fieldCount; ++i) {
    DescribedColumn column;
    if (statement.describeColumn(i + 1, column) != 0)
      return ResultFailed;
    const sb4 describedSize = column.size;
    const sb2 type = column.type;
    const sb4 nameLength = column.nameLength;
    const sb1* columnName = column.name;
    const sb2 precision = column.precision;
    const sb2 scale = column.scale;
    std::size_t length = nameLength < 0 ? 0 : static_cast<std::size_t>(nameLength);
    if (length > ColumnNameSize)
      length = ColumnNameSize;
    auto* name = static_cast<char*>(allocate(length + 1));
    if (name == nullptr)
      return ResultNoMemory;
    std::memcpy(name, columnName, length);
    name[length] = '\0';
    FieldInfo& field = fields[i];
    field.columnName = name;
    if (describedSize < 0)
      return ResultFailed;

    const uint16_t size = static_cast<uint16_t>(describedSize & 0xFFFF);
    const uint16_t decimals = type == 2 ? numberDecimals(precision, scale) : 0;
    const int32_t limit = type == 1 ? stringLimit() : 0;
    const FieldMapping mapping = mapColumnType(type, size, decimals, dateMode, limit);
    field.fieldType = mapping.fieldType;
    field.fieldLength = mapping.fieldLength;
    field.reserved8 = 0;
    field.reserved12 = 0;
    field.reserved14 = 1;
    field.oracleType = type;
    field.offset = static_cast<uint16_t>(offset);
    field.size = mapping.size;
    field.decimals = decimals;
    offset += mapping.size;
  }
  info.totalSize = static_cast<uint16_t>(offset);
  return ResultOk;
}

}  // namespace

int32_t describeDataFile(const DescribeRequest& request, DataFileInfo** info, char* errorText) {
  if (info == nullptr)
    return ResultNoMemory;
  *info = nullptr;
  InfoPtr record(static_cast<DataFileInfo*>(allocateZeroed(sizeof(DataFileInfo))));
  if (record == nullptr)
    return ResultNoMemory;
  record->kind = static_cast<uint16_t>(request.kind);
  const char* name = request.name != nullptr ? request.name : "";
  const char* lastPeriod = std::strrchr(name, '.');
  record->tableName = duplicateText(lastPeriod != nullptr ? lastPeriod + 1 : name);
  if (record->tableName == nullptr)
    return ResultNoMemory;

  OraCursor* cursor = OraCursor::ifOpen(request.cursor);
  if (cursor == nullptr) {
    // The cursor's own text for a cursor that is not open.
    if (errorText != nullptr && request.cursor != nullptr) {
      request.cursor->errorText(errorText, MessageBufferSize);
    } else if (errorText != nullptr) {
      oracleMessage(nullptr, OraNotOpen, errorText, MessageBufferSize);
    }
    return ResultError;
  }
  const bool procedure = request.kind == StoredProcedure;
  if (procedure && request.parameters == nullptr)
    return ResultNoMemory;

  int32_t count = 0;
  int32_t counted = procedure ? countProcedureColumns(*cursor, request, count, errorText)
                              : countTableColumns(*cursor, name, count, errorText);
  if (counted != ResultOk)
    return counted;
  if (count <= 0) {
    writeMessage(errorText, NoPermissionMessage);
    return ResultError;
  }
  if (count > 0xFFFF)
    return ResultFailed;

  Statement statement = Statement::onPrimary(*cursor);
  Statement secondary = Statement::onSecondary(*cursor);
  Statement* described = &statement;
  if (!procedure) {
    SqlText sql = "SELECT * FROM ";
    const std::size_t quoted = quotedNameLength(name);
    if (quoted == 0) {
      writeMessage(errorText, UnquotableNameMessage);
      return ResultError;
    }
    std::size_t prefix = sql.size();
    sql.resize(prefix + quoted + 1, '\0');
    sql[prefix] = '\0';
    QuoteQualifiedName(name, sql.data() + prefix, quoted + 1);
    sql.resize(prefix + quoted);
    sql += " WHERE 0 = 1";
    described = &secondary;
    if (uint16_t code = secondary.parse(sql.c_str(), ParseMode::Immediate)) {
      writeOracleMessage(*cursor, code, errorText);
      return ResultError;
    }
  }

  auto* fields = static_cast<FieldInfo*>(allocateZeroed(sizeof(FieldInfo) * count));
  if (fields == nullptr)
    return ResultNoMemory;
  record->fields = fields;
  record->fieldCount = static_cast<uint16_t>(count);
  int32_t describedColumns = describeColumns(*described, request.dateMode, *record);
  if (describedColumns != ResultOk)
    return describedColumns;
  *info = record.release();
  return ResultOk;
}

}  // namespace xo
