/*
 * Column description: the host field type, length and size of every column of an opened
 * table, view, synonym or procedure result. The type mapping here is the contract the query
 * builder and the value conversions follow.
 *
 * QuoteQualifiedName writes an object name as Oracle quoted identifiers, split at its first
 * period; the query builder uses it for table, sort, join and selection names too.
 */
#ifndef XO_DRIVER_CATALOGUE_COLUMN_INFO_H
#define XO_DRIVER_CATALOGUE_COLUMN_INFO_H

#include <cstddef>
#include <cstdint>

#include "interface/driver_api.h"

namespace xo {

class OraCursor;

constexpr const char* NoPermissionMessage = "You do not permission to view the selected object.";
constexpr const char* UnusableProcedureMessage =
    "The stored procedure cannot be called: its name or an argument name is not valid.";
constexpr const char* UnquotableNameMessage =
    "The name of the selected object cannot be used in a query: it contains a double quote.";

// Bytes of the buffer odescr writes a column name into.
constexpr std::size_t ColumnNameSize = 35;

// `decimals` of a NUMBER column from its described precision and scale: the scale when it is
// positive, 127 for FLOAT (scale -127) and for numbers that are not 1- to 9-digit integers,
// 0 for those.
uint16_t numberDecimals(int16_t precision, int16_t scale) noexcept;

struct FieldMapping {
  uint16_t fieldType;
  uint16_t fieldLength;
  uint16_t size;
};

// Host field type, length and size of a column of Oracle internal type `oracleType` with the
// described size (low 16 bits), its decimals, the handle's date mode and the string limit
// (a VARCHAR2 at or above it is delivered as a memo).
FieldMapping mapColumnType(int16_t oracleType, uint16_t size, uint16_t decimals, uint16_t dateMode,
                           int32_t stringLimit) noexcept;

// The string limit: text 104 of the active resource module, as a decimal number.
int32_t stringLimit() noexcept;

// Characters QuoteQualifiedName writes for `name`, or 0 when the name cannot be quoted safely
// (null, or it contains a double quote, which no quoted identifier can hold).
std::size_t quotedNameLength(const char* name) noexcept;

// Appends `name` as quoted identifiers to the NUL-terminated text in `buffer` (`bufferSize`
// bytes): "OWNER"."NAME", the text after the first period staying inside one pair of
// quotes. False, with the buffer unchanged, when the name cannot be quoted or does not fit.
bool QuoteQualifiedName(const char* name, char* buffer, std::size_t bufferSize) noexcept;

// What describing an object needs of its data-file handle: the session's cursor, the name
// (a procedure's already unwrapped to OWNER.NAME or OWNER.PACKAGE.NAME), the kind, the date
// mode and, for a procedure, the handle's own parameter list.
struct DescribeRequest {
  OraCursor* cursor;
  const char* name;
  int16_t kind;
  uint16_t dateMode;
  ParamList* parameters;
};

// Builds the description of the object into a new record stored through `info` (null on
// every failure). Results and messages as SQLFetchDataFileInfo gives them.
int32_t describeDataFile(const DescribeRequest& request, DataFileInfo** info, char* errorText);

// Releases every column name, the table name, the field array and the record; null is
// allowed.
void releaseDataFileInfo(DataFileInfo* info) noexcept;

}  // namespace xo

#endif
