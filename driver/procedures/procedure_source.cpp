/*
 * Running a procedure for its records. The reading state maps all result columns, because
 * the result set is described and defined as a whole; the record reader copies only the
 * delivered ones. A result with a memo column is fetched one row at a time, so that the
 * memo reader finds each long value's first piece at the start of its buffer and reads the
 * rest piecewise, as it does for queries.
 */
#include "procedures/procedure_source.h"

#include <cstring>

#include "interface/allocator.h"
#include "interface/wait_cursor.h"
#include "oracle/cursor.h"
#include "oracle/oci_error.h"
#include "oracle/session.h"
#include "procedures/procedure_block.h"
#include "procedures/procedure_call.h"
#include "handle/read_state.h"
#include "handle/memo_store.h"

namespace xo {
namespace {

void endReading(DataFileHandle& handle) noexcept {
  Deleter()(handle.readState);
  handle.readState = nullptr;
}

void clearQuery(SQLQuery& query) noexcept {
  query.selectKeyword = nullptr;
  query.selectList = nullptr;
  query.reserved8 = 0;
  query.fromKeyword = nullptr;
  query.fromList = nullptr;
  query.whereKeyword = nullptr;
  query.whereText = nullptr;
  query.orderByKeyword = nullptr;
  query.orderByList = nullptr;
  query.isProcedureCall = 1;
}

// The reading state of every result column, with a memo store for each memo column. False
// when memory runs out (the handle then has no reading state).
bool createProcedureState(DataFileHandle& handle, const DataFileInfo& info,
                          bool& hasMemo) noexcept {
  endReading(handle);
  UniquePtr<ReadState> state =
      createReadState(info.fieldCount, info.extraFieldCount, info.fieldCount, true);
  if (!state)
    return false;
  hasMemo = false;
  for (uint16_t i = 0; i < info.fieldCount; ++i) {
    const FieldInfo& field = info.fields[i];
    FieldMapEntry& entry = state->fieldMap[i];
    entry.column = static_cast<uint16_t>(i + 1);
    entry.fieldNumber = static_cast<uint16_t>(i + 1);
    entry.bufferOffset = field.recordOffset;
    entry.width = field.fieldLength;
    entry.hostType = field.fieldType;
    entry.oracleType = static_cast<uint16_t>(field.oracleType);
    entry.delivered = field.inRecord != 0 ? 1 : 0;
    if (field.fieldType == MemoField) {
      hasMemo = true;
      UniquePtr<MemoStore> store = MemoStore::create();
      if (!store)
        return false;
      state->memoStores[i] = store.release();
    }
  }
  handle.readState = state.release();
  return true;
}

}  // namespace

int32_t RunProcedure(OraSession* session, DataFileHandle* handle, DataFileInfo* info,
                     ParamList* parameters, uint16_t displayOnly, ClauseOverrides* /*overrides*/,
                     SQLQuery* query, char* /*errorText*/) noexcept {
  WaitCursor wait;
  if (handle == nullptr || info == nullptr || (info->fieldCount != 0 && info->fields == nullptr))
    return ResultRejected;
  if (displayOnly != 0 && query != nullptr)
    clearQuery(*query);
  handle->isFirstTable = 1;
  handle->isLastTable = 1;

  bool hasMemo = false;
  if (!createProcedureState(*handle, *info, hasMemo))
    return ResultNoMemory;
  OraCursor* cursor = session != nullptr ? &session->cursor : handle->cursor;
  if (cursor == nullptr)
    return ResultNoMemory;  // no column can be queued
  // The bindings are sized by the array mode in force when they are built.
  cursor->setArrayMode(hasMemo ? 0 : 1);
  const ReadState& state = *handle->readState;
  for (uint16_t i = 0; i < state.fieldMapCount; ++i) {
    const FieldMapEntry& entry = state.fieldMap[i];
    if (cursor->addColumn(entry.column, entry.width, entry.hostType,
                          static_cast<int16_t>(entry.oracleType)) != OraSuccess) {
      // The columns queued so far must not reach the next statement's parse.
      cursor->discardRequests();
      return ResultNoMemory;
    }
  }

  ParamList none = {};
  const ParamList& list = parameters != nullptr ? *parameters : none;
  if (displayOnly != 0) {
    UniqueBlock<char> block;
    int32_t built = BuildProcedureBlock(handle->name, list, block);
    if (built != ResultOk) {
      cursor->discardRequests();
      endReading(*handle);
      return built == ResultFailed ? ResultRejected : built;
    }
    // Nothing goes to the server: the requests queued above are for a run that will not come.
    cursor->discardRequests();
    if (query != nullptr)
      query->selectKeyword = block.release();
    return ResultOk;
  }

  if (!cursor->isOpen()) {
    endReading(*handle);
    return ResultFailed;
  }
  int32_t opened = openProcedureCursor(*cursor, handle->name, list, cursor->primaryArea());
  if (opened != ResultOk) {
    cursor->discardRequests();
    endReading(*handle);
    return opened;
  }
  handle->readState->maxRecords = recordLimit();
  handle->readState->recordsRead = 0;
  if (!cursor->buildBindings()) {
    cursor->secondaryArea().rc = OraNoMemory;
    return ResultNoMemory;
  }
  (void)cursor->defineColumns();
  cursor->resetFetch();
  return ResultOk;
}

}  // namespace xo
