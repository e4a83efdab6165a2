/*
 * Running, keeping or dropping the built statement.
 *
 * The count statement of the estimate runs on the cursor's secondary area, so the statement
 * already parsed on the primary area stays as it is.
 */
#include "query/query_execution.h"

#include <windows.h>

#include <cstring>
#include <new>

#include "interface/resource_text.h"
#include "interface/wait_cursor.h"
#include "oracle/oci_error.h"
#include "oracle/statement.h"
#include "query/build_context.h"
#include "handle/read_state.h"

namespace xo {
namespace {

constexpr const char* ClosedCursorMessage = "Attempting to use closed cursor.";
constexpr const char* InvalidTableMessage = "Invalid table in request.";
constexpr const char* CountSelectList = " COUNT(*) ";
constexpr unsigned RowWarningText = 504;
constexpr unsigned RowWarningCaptionText = 505;
constexpr int WarningTextSize = 64;

// The cursor every statement of the call runs on: the session's, else the first handle's.
OraCursor* cursorOf(const QueryCall& call) noexcept {
  if (call.session != nullptr)
    return &call.session->cursor;
  if (call.tableCount != 0 && call.tables != nullptr && call.tables[0] != nullptr)
    return call.tables[0]->cursor;
  return nullptr;
}

ReadState* stateOf(const QueryCall& call, uint16_t i) noexcept {
  return call.tables[i] != nullptr ? call.tables[i]->readState : nullptr;
}

class CursorColumns final : public ColumnRequests {
 public:
  explicit CursorColumns(OraCursor& cursor) noexcept : cursor(cursor) {}
  void addColumn(uint16_t position, uint16_t width, uint16_t hostType,
                 uint16_t oracleType) noexcept override {
    // A closed cursor refuses every request and the run reports it; a request lost for want
    // of memory would leave its column unbound and its values silently null.
    if (cursor.addColumn(position, width, hostType, static_cast<int16_t>(oracleType)) ==
        OraNoMemory)
      lost = true;
  }
  bool lostARequest() const noexcept { return lost; }

 private:
  OraCursor& cursor;
  bool lost = false;
};

// The column requests of the statement, counted (no entries) or written into `entries`.
class CollectedColumns final : public ColumnRequests {
 public:
  explicit CollectedColumns(FieldMapEntry* entries) noexcept : entries(entries) {}
  void addColumn(uint16_t position, uint16_t width, uint16_t hostType,
                 uint16_t oracleType) noexcept override {
    if (entries != nullptr)
      entries[count] = FieldMapEntry{position, 0, 0, width, hostType, oracleType};
    ++count;
  }
  uint16_t collected() const noexcept { return count; }

 private:
  FieldMapEntry* entries;
  uint16_t count = 0;
};

// A copy of the statement's column requests for the lookups of `state`.
bool keepRequests(const BuildRequest& request, ReadState& state) noexcept {
  CollectedColumns counter(nullptr);
  requestColumns(request, counter);
  FieldMapEntry* entries = static_cast<FieldMapEntry*>(
      allocate(sizeof(FieldMapEntry) * (counter.collected() != 0 ? counter.collected() : 1)));
  if (entries == nullptr)
    return false;
  CollectedColumns writer(entries);
  requestColumns(request, writer);
  release(state.lookupRequests);
  state.lookupRequests = entries;
  state.lookupRequestCount = writer.collected();
  return true;
}

void setRecordLimit(const QueryCall& call) noexcept {
  const uint32_t limit = recordLimit();
  for (uint16_t i = 0; i < call.tableCount; ++i) {
    if (ReadState* state = stateOf(call, i)) {
      state->maxRecords = limit;
      state->recordsRead = 0;
    }
  }
}

// The field the host chose as the table's lookup key, or null when its index choice names
// none (no entries, an entry out of range, a key outside the description).
const FieldInfo* keyFieldOf(const DataFileInfo* info, const DataFileIndexInfo* index) noexcept {
  if (info == nullptr || info->fields == nullptr || index == nullptr || index->entries == nullptr)
    return nullptr;
  const uint16_t entry = index->useAlternateEntry != 0 ? index->alternateEntry : index->chosenEntry;
  if (entry >= index->entryCount)
    return nullptr;
  const IndexEntry& chosen = index->entries[entry];
  if (chosen.keyFieldCount == 0 || chosen.keyFields == nullptr)
    return nullptr;
  const uint16_t field = chosen.keyFields[0];
  if (field >= info->fieldCount)
    return nullptr;
  return &info->fields[field];
}

// Deferred mode: every table keeps the statement and learns its lookup key and, unless the
// build was for display (no `columns`), the statement's column requests.
int32_t prepareLookups(const QueryCall& call, const char* statement,
                       const BuildRequest* columns) noexcept {
  for (uint16_t i = 0; i < call.tableCount; ++i) {
    DataFileHandle* handle = call.tables[i];
    char* copy = duplicateText(statement);
    if (copy == nullptr)
      return ResultNoMemory;
    release(handle->queryText);
    handle->queryText = copy;

    ReadState* state = handle->readState;
    const FieldInfo* key =
        keyFieldOf(call.infos[i], call.indexInfos != nullptr ? call.indexInfos[i] : nullptr);
    if (state == nullptr || key == nullptr)
      continue;
    const char* alias = textOrEmpty(call.infos[i]->tableName);
    const char* column = textOrEmpty(key->columnName);
    const std::size_t aliasLength = std::strlen(alias);
    const std::size_t columnLength = std::strlen(column);
    char* lookup = static_cast<char*>(allocate(aliasLength + 1 + columnLength + 1));
    if (lookup == nullptr)
      return ResultNoMemory;
    std::memcpy(lookup, alias, aliasLength);
    lookup[aliasLength] = '.';
    std::memcpy(lookup + aliasLength + 1, column, columnLength + 1);
    release(state->lookupColumn);
    state->lookupColumn = lookup;

    FieldInfo* field = static_cast<FieldInfo*>(allocate(sizeof(FieldInfo)));
    if (field == nullptr)
      return ResultNoMemory;
    std::memcpy(field, key, sizeof(FieldInfo));
    field->columnName = nullptr;
    field->reserved8 = 0;
    release(state->keyField);
    state->keyField = field;
    if (columns != nullptr && !keepRequests(*columns, *state))
      return ResultNoMemory;
  }
  return ResultOk;
}

int32_t runStatement(const QueryCall& call, const BuiltQuery& built, OraCursor* cursor) noexcept {
  WaitCursor wait;
  uint16_t runCode = OraNotOpen;
  if (cursor != nullptr && cursor->isOpen())
    runCode = cursor->parse(built.statement.text(), ParseMode::Deferred);

  // The estimate runs whether or not the parse succeeded: its own failure is the one the
  // host hears about.
  int32_t estimate = EstimateRowCount(call, built);
  if (estimate != ResultOk)
    return estimate;

  if (runCode == OraSuccess)
    runCode = cursor->executeAndFetch();
  if (runCode != OraSuccess) {
    if (runCode == OraNotOpen && (cursor == nullptr || !cursor->isOpen())) {
      copyMessage(call.errorText, ClosedCursorMessage);
    } else if (call.errorText != nullptr) {
      cursor->errorText(call.errorText, MessageBufferSize);
    }
    return ResultError;
  }
  setRecordLimit(call);
  return ResultOk;
}

}  // namespace

int32_t EstimateRowCount(const QueryCall& call, const BuiltQuery& built) noexcept {
  WaitCursor wait;
  if (call.displayOnly != 0 || call.request == nullptr)
    return ResultOk;
  const QueryOptions* options = call.request->queryOptions;
  if (options == nullptr || options->countFirst == 0)
    return ResultOk;

  // The count statement: the build's FROM and WHERE parts, no ORDER BY.
  const StatementPieces pieces{CountSelectList, built.fromList.text(), built.joinText.text(),
                               built.selectionText.text(), nullptr};
  ClauseText statement;
  assembleCompact(statement, nullptr, call.overrides);
  uint32_t count = statement.size() + static_cast<uint32_t>(std::strlen(CountSelectList)) +
                   built.fromList.size() + built.joinText.size() + built.selectionText.size();
  if (!statement.startWriting(count))
    return ResultOk;
  assembleCompact(statement, &pieces, call.overrides);

  OraCursor* cursor = cursorOf(call);
  if (cursor == nullptr || !cursor->isOpen()) {
    // A closed cursor's secondary area holds no code of its own; the message is the one for
    // a cursor that is not open.
    oracleMessage(cursor != nullptr ? cursor->logonArea() : nullptr, OraNotOpen, call.errorText,
                  MessageBufferSize);
    return ResultError;
  }
  Statement counting = Statement::onSecondary(*cursor);
  auto refused = [&](uint16_t code) {
    counting.message(code, call.errorText, MessageBufferSize);
    return ResultError;
  };
  ub4 rows = 0;
  if (uint16_t code = counting.parse(statement.data(), ParseMode::Deferred))
    return refused(code);
  if (uint16_t code = counting.define(1, &rows, sizeof rows, OCI7_EXT_UNSIGNED))
    return refused(code);
  if (uint16_t code = counting.executeAndFetch(1))
    return refused(code);
  // Every row the count statement gives adds to the total (one row, unless the host's
  // texts group it); the loop ends at the first fetch that brings no row.
  uint64_t total = 0;
  do {
    total += rows;
  } while (counting.fetch() == OraSuccess);

  if (total > options->warnThreshold) {
    char format[WarningTextSize];
    char caption[WarningTextSize];
    loadResourceText(RowWarningText, format, sizeof format);
    loadResourceText(RowWarningCaptionText, caption, sizeof caption);
    char message[1024];
    const LONG shown = total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(total);
    wsprintf(message, format, shown);
    if (MessageBox(GetActiveWindow(), message, caption, MB_YESNO | MB_ICONQUESTION) == IDNO)
      return ResultCancelled;
  }
  const uint16_t estimated = total > 65535 ? 65535 : static_cast<uint16_t>(total);
  for (uint16_t i = 0; i < call.tableCount; ++i) {
    if (ReadState* state = stateOf(call, i))
      state->estimatedRows = estimated;
  }
  return ResultOk;
}

int32_t BuildAndExecuteQuery(const QueryCall& call) noexcept {
  if (call.tableCount != 0 && (call.tables == nullptr || call.infos == nullptr)) {
    copyMessage(call.errorText, InvalidTableMessage);
    return ResultRejected;
  }

  const bool display = call.displayOnly != 0;
  UniqueBlock<BuildTable> tables(static_cast<BuildTable*>(
      allocate(sizeof(BuildTable) * (call.tableCount != 0 ? call.tableCount : 1))));
  if (!tables)
    return ResultNoMemory;
  for (uint16_t i = 0; i < call.tableCount; ++i) {
    DataFileHandle* handle = call.tables[i];
    BuildTable& table = *new (&tables.get()[i]) BuildTable{};
    table.info = call.infos[i];
    if (handle != nullptr) {
      table.name = handle->name;
      table.isFirstTable = &handle->isFirstTable;
      table.isLastTable = &handle->isLastTable;
      table.readState = &handle->readState;
    }
  }
  BuildRequest request;
  request.tables = tables.get();
  request.tableCount = call.tableCount;
  request.conditions = call.conditions;
  request.conditionCount = call.conditionCount;
  request.links = call.links;
  request.linkCount = call.linkCount;
  request.sortList = call.sortList;
  request.overrides = call.overrides;
  request.display = display;
  request.withMemoStores = !display;

  BuiltQuery built;
  int32_t result = BuildQuery(request, built, call.query, call.errorText);
  if (result != ResultOk)
    return result;

  OraCursor* cursor = cursorOf(call);
  if (cursor != nullptr) {
    // Requests a failed parse left queued belong to no statement any more. A deferred
    // build queues none: each of its tables keeps the requests and its lookups make them,
    // so that no statement run on the session before the first lookup takes them for its
    // own (and leaves the lookups without bindings).
    if (!display)
      cursor->discardRequests();
    if (!display && call.runNow != 0) {
      CursorColumns columns(*cursor);
      requestColumns(request, columns);
      if (columns.lostARequest()) {
        cursor->discardRequests();
        return ResultNoMemory;
      }
    }
    cursor->setArrayMode(built.selectsMemo ? 0 : 1);
  }

  if (call.runNow != 0 && !display)
    return runStatement(call, built, cursor);
  if (call.runNow != 0)
    return ResultOk;

  result =
      prepareLookups(call, display ? "" : built.statement.text(), display ? nullptr : &request);
  if (result != ResultOk)
    return result;
  if (!display)
    setRecordLimit(call);
  return ResultOk;
}

}  // namespace xo
