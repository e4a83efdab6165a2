/*
 * The query exports: build and run (or keep, or show) the statement for the host's request,
 * release the display texts, and end reading for a table.
 */
#include "catalogue/data_file.h"
#include "interface/driver_api.h"
#include "interface/export_guard.h"
#include "query/query_builder.h"
#include "query/query_execution.h"
#include "query/read_state.h"

extern "C" {

int32_t XO_EXPORT_CALL SQLBuildAndExecSQLQueryVer20(
    OraSession* session, OpenRequest* request, DataFileHandle** tables, DataFileInfo** infos,
    ParamList** parameterLists, SortList* sortList, void* /*unused7*/,
    DataFileIndexInfo** indexInfos, uint16_t tableCount, SelectionCondition** conditions,
    uint16_t conditionCount, TableLink** links, uint16_t linkCount, uint16_t runNow,
    uint16_t displayOnly, ClauseOverrides* overrides, SQLQuery* query, char* errorText) {
  return xo::guardExport([&] {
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
    return xo::BuildAndExecuteQuery(call);
  });
}

int32_t XO_EXPORT_CALL SQLFreeSQLQueryVer110(SQLQuery* query, void* /*unused2*/) {
  xo::ReleaseQueryTexts(query);
  return ResultOk;
}

int32_t XO_EXPORT_CALL SQLTermDataFileForReading(DataFileHandle* handle, void* /*unused2*/) {
  if (handle == nullptr || handle->readState == nullptr)
    return ResultOk;
  xo::Deleter()(handle->readState);
  handle->readState = nullptr;
  return ResultOk;
}

}  // extern "C"
