/*
 * Column description: the type mapping, quoted names and the release of a description. The
 * describe itself, which runs statements, is in column_info_describe.cpp.
 */
#include "catalogue/column_info.h"

#include <cstring>

#include "interface/allocator.h"
#include "interface/resource_text.h"
#include "resources/resource_ids.h"

namespace xo {

// Turns what Oracle describes about a column into the host's field type and length, writes object
// names as quoted identifiers, and frees finished descriptions. The result of numberDecimals feeds
// mapColumnType, where 0 selects Int32Field for a NUMBER and anything else selects NumberField.
// QuoteQualifiedName takes both the validity test and the exact space from quotedNameLength, so
// the two must change together.
uint16_t numberDecimals(int16_t precision, int16_t scale) noexcept {
  if (scale > 0)
    return static_cast<uint16_t>(scale);
  if (scale == -127)
    return 127;  // FLOAT
  // Nine digits fit a 32-bit integer but ten may not: precision 9 with scale 0 gives 0, precision
  // 10 gives 127.
  return precision >= 1 && precision <= 9 ? 0 : 127;
}

FieldMapping mapColumnType(int16_t oracleType, uint16_t size, uint16_t decimals, uint16_t dateMode,
                           int32_t stringLimit) noexcept {
  const auto text = [size](int extra) {
    return FieldMapping{StringField, static_cast<uint16_t>(size + extra), size};
  };
  constexpr FieldMapping memo{MemoField, 10, 10};
  switch (oracleType) {
    case 1:  // VARCHAR2
      // The test is strict: for a limit of 100, size 99 gives a StringField of length 100 and size
      // 100 gives a memo.
      return size < stringLimit ? text(1) : memo;
    case 2:  // NUMBER
      return decimals == 0 ? FieldMapping{Int32Field, 4, size} : FieldMapping{NumberField, 8, size};
    case 8:   // LONG
    case 23:  // RAW
    case 24:  // LONG RAW
      return memo;
    case 11:   // ROWID
    case 106:  // MLSLABEL
      return FieldMapping{StringField, static_cast<uint16_t>(4 * size + 17), size};
    case 12:  // DATE
      if (dateMode == AsString)
        return FieldMapping{StringField, 23, size};
      if (dateMode == AsDateTime)
        return FieldMapping{DateTimeField, 8, size};
      return FieldMapping{DateField, 4, size};  // AsDate, and any value the host made up
    case 96:                                    // CHAR
      return text(1);
    default:
      return text(0);
  }
}

int32_t stringLimit() noexcept {
  char text[256];
  loadResourceText(IDS_STRING_LIMIT, text, static_cast<int>(sizeof text));
  return parseDecimal(text);
}

std::size_t quotedNameLength(const char* name) noexcept {
  if (name == nullptr || std::strchr(name, '"') != nullptr)
    return 0;
  // EMP needs 5 characters; SCOTT.EMP has 9 and needs 13. The terminator is not counted here.
  std::size_t length = std::strlen(name) + 2;
  if (std::strchr(name, '.') != nullptr)
    length += 2;  // the period becomes ".", quoted
  return length;
}

bool QuoteQualifiedName(const char* name, char* buffer, std::size_t bufferSize) noexcept {
  std::size_t quoted = quotedNameLength(name);
  if (quoted == 0 || buffer == nullptr)
    return false;
  std::size_t used = std::strlen(buffer);
  // The extra 1 is the terminator. Testing before the first write is what keeps the buffer
  // unchanged on failure.
  if (used + quoted + 1 > bufferSize)
    return false;
  char* out = buffer + used;
  *out++ = '"';
  const char* period = std::strchr(name, '.');
  if (period != nullptr) {
    std::size_t owner = static_cast<std::size_t>(period - name);
    std::memcpy(out, name, owner);
    out += owner;
    std::memcpy(out, "\".\"", 3);
    out += 3;
    name = period + 1;
  }
  std::size_t rest = std::strlen(name);
  std::memcpy(out, name, rest);
  out += rest;
  *out++ = '"';
  *out = '\0';
  return true;
}

}  // namespace xo

namespace xo {

void releaseDataFileInfo(DataFileInfo* info) noexcept {
  if (info == nullptr)
    return;
  FieldInfo* fields = info->fields;
  // A description abandoned halfway already has its full fieldCount, with null names in the
  // entries not reached, so release has to accept null.
  for (uint16_t i = 0; fields != nullptr && i < info->fieldCount; ++i) {
    release(fields[i].columnName);
  }
  release(fields);
  release(info->tableName);
  release(info);
}

}  // namespace xo
