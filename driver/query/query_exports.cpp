/*
 * The query exports: build and run (or keep, or show) the statement for the host's request,
 * or run the stored procedure it names; release the display texts; end reading for a table.
 */
#include <cstring>

#include "handle/data_file_handle.h"
#include "handle/read_state.h"
#include "interface/driver_api.h"
#include "interface/export_guard.h"
#include "oracle/oci_error.h"
#include "procedures/procedure_source.h"
#include "query/query_builder.h"
#include "query/query_execution.h"

namespace xo {
namespace {

// Three exported entry points sit here over helpers that choose between two ways of running a
// request. The build-and-run export packs its arguments into a QueryCall and looks at the first
// table's info: a stored procedure goes to RunProcedure, anything else to BuildAndExecuteQuery,
// and the result code of either goes back through guardExport. The other two exports release what
// a query or a table handle holds and return ResultOk.
constexpr const char* ProcedureLinkMessage = "Can not link from stored procedure.";

void copyMessage(char* errorText, const char* message) noexcept {
  if (errorText != nullptr)
    copyBounded(errorText, MessageBufferSize, message);
}

// Only the first entry decides. The count is tested before infos[0] is read, so an empty list is
// not touched.
bool namesProcedure(const QueryCall& call) noexcept {
  return call.tableCount != 0 && call.infos != nullptr && call.infos[0] != nullptr &&
         call.infos[0]->kind == static_cast<uint16_t>(StoredProcedure);
}

// A stored procedure as the data source: run alone, with its parameters.
int32_t runProcedure(const QueryCall& call) noexcept {
  // Tested before the name is unwrapped, so a refused call leaves the handle as it was.
  if (call.tableCount > 1) {
    copyMessage(call.errorText, ProcedureLinkMessage);
    return ResultRejected;
  }
  // namesProcedure has checked infos[0] but not the tables array; this rejection carries no
  // message.
  if (call.tables == nullptr || call.tables[0] == nullptr)
    return ResultRejected;
  // Must come before RunProcedure, which receives the same handle.
  unwrapProcedureName(call.tables[0]->name);
  return RunProcedure(call.session, call.tables[0], call.infos[0],
                      call.parameterLists != nullptr ? call.parameterLists[0] : nullptr,
                      call.displayOnly, call.overrides, call.query, call.errorText);
}

}  // namespace
}  // namespace xo

extern "C" {

int32_t XO_EXPORT_CALL SQLBuildAndExecSQLQueryVer20(
    OraSession* session, OpenRequest* request, DataFileHandle** tables, DataFileInfo** infos,
    ParamList** parameterLists, SortList* sortList, void* /*unused7*/,
    DataFileIndexInfo** indexInfos, uint16_t tableCount, SelectionCondition** conditions,
    uint16_t conditionCount, TableLink** links, uint16_t linkCount, uint16_t runNow,
    uint16_t displayOnly, ClauseOverrides* overrides, SQLQuery* query, char* errorText) {
  return xo::guardExport([&] {
    // Holds borrowed pointers only, valid for the length of this call.
    xo::QueryCall call;
    call.session = session;
    call.request = request;
    call.tables = tables;
    call.infos = infos;
    call.parameterLists = parameterLists;
    call.sortList = sortList;
    call.indexInfos = indexInfos;
    call.tableCount = tableCount;
    call.conditions = conditions;
    call.conditionCount = conditionCount;
    call.links = links;
    call.linkCount = linkCount;
    call.runNow = runNow;
    call.displayOnly = displayOnly;
    call.overrides = overrides;
    call.query = query;
    call.errorText = errorText;
    if (xo::namesProcedure(call))
      return xo::runProcedure(call);
    return xo::BuildAndExecuteQuery(call);
  });
}

int32_t XO_EXPORT_CALL SQLFreeSQLQueryVer110(SQLQuery* query, void* /*unused2*/) {
  xo::releaseQueryTexts(query);
  return ResultOk;
}

int32_t XO_EXPORT_CALL SQLTermDataFileForReading(DataFileHandle* handle, void* /*unused2*/) {
  if (handle == nullptr || handle->readState == nullptr)
    return ResultOk;
  xo::Deleter()(handle->readState);
  // Cleared so that a second call returns at the null check instead of deleting again.
  handle->readState = nullptr;
  return ResultOk;
}

}  // extern "C"
