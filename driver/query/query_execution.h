/*
 * What happens to a built statement: run on the session's cursor (after a row count and a
 * warning when the host asks for one), kept per table for linked-record lookups, or dropped
 * after a display-mode build; and the record limit of the host's configuration file.
 */
#ifndef XO_DRIVER_QUERY_QUERY_EXECUTION_H
#define XO_DRIVER_QUERY_QUERY_EXECUTION_H

#include <cstdint>

#include "handle/data_file_handle.h"
#include "handle/read_state.h"
#include "interface/driver_api.h"
#include "oracle/session.h"
#include "query/query_builder.h"

namespace xo {

// The request of one SQLBuildAndExecSQLQueryVer20 call, as its arguments give it.
struct QueryCall {
  OraSession* session = nullptr;
  OpenRequest* request = nullptr;
  DataFileHandle** tables = nullptr;
  DataFileInfo** infos = nullptr;
  ParamList** parameterLists = nullptr;
  SortList* sortList = nullptr;
  DataFileIndexInfo** indexInfos = nullptr;
  uint16_t tableCount = 0;
  SelectionCondition** conditions = nullptr;
  uint16_t conditionCount = 0;
  TableLink** links = nullptr;
  uint16_t linkCount = 0;
  uint16_t runNow = 0;
  uint16_t displayOnly = 0;
  ClauseOverrides* overrides = nullptr;
  SQLQuery* query = nullptr;
  char* errorText = nullptr;
};

int32_t BuildAndExecuteQuery(const QueryCall& call) noexcept;

// Counts the rows the built statement will return and asks the user whether to go on when
// there are more than the host's threshold. 0 to go on (also when no count was asked for or
// the count statement could not be allocated), 1 with Oracle's message, 6 for No.
int32_t EstimateRowCount(const QueryCall& call, const BuiltQuery& built) noexcept;

}  // namespace xo

#endif
