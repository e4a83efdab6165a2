/*
 * Linked-record lookups: the lookup statement and its start. The driver keeps no cache of
 * earlier lookups: every new key value runs the statement again on the server, replacing
 * whatever the session's cursor held.
 */
#include "reading/lookup.h"

#include <cstddef>
#include <cstring>

#include "handle/data_file_handle.h"
#include "interface/driver_api.h"
#include "interface/wait_cursor.h"
#include "oracle/cursor.h"
#include "oracle/oci_error.h"
#include "oracle/session.h"
#include "handle/read_state.h"
#include "query/sql_literal.h"
#include "reading/record_reader.h"

namespace xo {
namespace {

constexpr uint16_t OracleNumber = 2;
constexpr uint16_t OracleDate = 12;
constexpr uint16_t OracleVarchar2 = 1;
constexpr uint16_t OracleChar = 96;
constexpr std::size_t MessageSize = 255;

// Where the statement's own WHERE and trailing ORDER BY keywords stand.
struct StatementShape {
  bool hasWhere = false;
  std::size_t orderBy = 0;  // position of " ORDER BY ", or the length when there is none
};

StatementShape shapeOf(const char* text, std::size_t length) noexcept {
  static const char whereKeyword[] = " WHERE ";
  static const char orderByKeyword[] = " ORDER BY ";
  StatementShape shape;
  shape.orderBy = length;
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (quote != 0) {
      if (c == quote)
        quote = 0;  // a doubled quote closes and reopens, which comes to the same
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    if (c == '(') {
      ++depth;
      continue;
    }
    if (c == ')') {
      if (depth > 0)
        --depth;
      continue;
    }
    if (depth != 0 || c != ' ')
      continue;
    std::size_t rest = length - i;
    if (rest >= sizeof whereKeyword - 1 &&
        std::memcmp(text + i, whereKeyword, sizeof whereKeyword - 1) == 0)
      shape.hasWhere = true;
    if (rest >= sizeof orderByKeyword - 1 &&
        std::memcmp(text + i, orderByKeyword, sizeof orderByKeyword - 1) == 0)
      shape.orderBy = i;
  }
  return shape;
}

void writeMessage(char* errorText, OraCursor* cursor) noexcept {
  if (errorText == nullptr)
    return;
  if (cursor != nullptr)
    cursor->errorText(errorText, MessageSize);
  else
    oracleMessage(nullptr, OraNotOpen, errorText, MessageSize);
}

// Whether the cursor's bindings have the shape the statement's columns ask for: then its
// parse may keep them (it defines them again for the new statement).
bool bindingsFit(const OraCursor& cursor, const ReadState& state) noexcept {
  if (cursor.columnCount() != state.lookupRequestCount)
    return false;
  for (uint16_t i = 0; i < state.lookupRequestCount; ++i) {
    const FieldMapEntry& wanted = state.lookupRequests[i];
    const uint32_t index = static_cast<uint32_t>(wanted.column) - 1;
    if (wanted.column == 0 || index >= cursor.columnCount())
      return false;
    const ColumnBinding& binding = cursor.binding(index);
    if (binding.position != wanted.column || binding.width != wanted.width ||
        binding.hostType != wanted.hostType ||
        binding.oracleType != static_cast<int16_t>(wanted.oracleType) ||
        binding.values == nullptr || binding.returnCodes == nullptr ||
        binding.indicators == nullptr)
      return false;
  }
  return true;
}

// Readies the cursor for the lookup statement's parse. The bindings the first parse made
// serve every later lookup, unless something replaced them: a bind that ran out of memory
// (it leaves none), or another statement on the session. Then the statement's columns are
// asked for again, so that the lookup never delivers records without their values. Requests
// still queued are dropped: they are some build's own, perhaps not this table's. False when
// memory for the requests runs out (the cursor's code is then 1019).
bool readyBindings(OraCursor& cursor, const ReadState& state) noexcept {
  cursor.discardRequests();
  bool selectsMemo = false;
  for (uint16_t i = 0; i < state.lookupRequestCount; ++i)
    selectsMemo = selectsMemo || state.lookupRequests[i].hostType == MemoField;
  // One LONG buffer per column serves one row only.
  cursor.setArrayMode(selectsMemo ? 0 : 1);
  if (bindingsFit(cursor, state))
    return true;
  for (uint16_t i = 0; i < state.lookupRequestCount; ++i) {
    const FieldMapEntry& e = state.lookupRequests[i];
    if (cursor.addColumn(e.column, e.width, e.hostType, static_cast<int16_t>(e.oracleType)) !=
        OraSuccess) {
      cursor.discardRequests();
      return false;
    }
  }
  return true;
}

}  // namespace

// Narrows the stored statement to the key and runs it. ResultOk, ResultError (the message
// written when the server was involved) or ResultNoMemory (also when the cursor's bindings
// could not be made).
int32_t startLookup(OraSession* session, DataFileHandle& handle, const void* keyValue,
                    uint16_t valueType, char* errorText) noexcept {
  WaitCursor wait;
  const ReadState& state = *handle.readState;
  if (state.keyField == nullptr || state.lookupColumn == nullptr)
    return ResultError;
  char literal[LiteralBufferSize] = "";
  if (FormatSqlLiteral(state.keyField->fieldType, keyValue, literal, nullptr) != ResultOk)
    return ResultError;
  if (!keyTypeFits(state.keyField->fieldType, valueType))
    return ResultError;
  UniqueBlock<char> statement;
  if (!BuildLookupStatement(handle.queryText, state.lookupColumn, literal, statement))
    return ResultNoMemory;
  OraCursor* cursor = session != nullptr ? &session->cursor : handle.cursor;
  if (cursor == nullptr || !cursor->isOpen()) {
    writeMessage(errorText, cursor);
    return ResultError;
  }
  if (readyBindings(*cursor, state) &&
      cursor->parse(statement.get(), ParseMode::Deferred) == OraSuccess)
    (void)cursor->executeAndFetch();
  // Bindings that could not be made for want of memory are made again by the next lookup.
  if (cursor->returnCode() == OraNoMemory)
    return ResultNoMemory;
  if (cursor->returnCode() != OraSuccess) {
    writeMessage(errorText, cursor);
    return ResultError;
  }
  return ResultOk;
}

bool keyTypeFits(uint16_t fieldType, uint16_t valueType) noexcept {
  if (fieldType <= 7)
    return valueType == OracleNumber;
  if (fieldType == DateField || fieldType == DateTimeField)
    return valueType == OracleDate;
  if (fieldType == StringField)
    return valueType == OracleVarchar2 || valueType == OracleChar;
  return false;
}

bool BuildLookupStatement(const char* stored, const char* keyColumn, const char* literal,
                          UniqueBlock<char>& statement) noexcept {
  if (stored == nullptr)
    stored = "";
  std::size_t storedLength = std::strlen(stored);
  StatementShape shape = shapeOf(stored, storedLength);
  const char* joiner = shape.hasWhere ? " AND " : " WHERE ";
  const char* pieces[] = {joiner, keyColumn, " = ", literal};
  std::size_t total = storedLength + 1;
  for (const char* piece : pieces)
    total += std::strlen(piece);
  char* text = static_cast<char*>(allocate(total));
  if (text == nullptr)
    return false;
  char* out = text;
  std::memcpy(out, stored, shape.orderBy);
  out += shape.orderBy;
  for (const char* piece : pieces) {
    std::size_t n = std::strlen(piece);
    std::memcpy(out, piece, n);
    out += n;
  }
  std::size_t tail = storedLength - shape.orderBy;
  std::memcpy(out, stored + shape.orderBy, tail);
  out[tail] = '\0';
  statement.reset(text);
  return true;
}

}  // namespace xo
