/*
 * A stored procedure as the data source of a report: the stored-procedure branch of
 * SQLBuildAndExecSQLQueryVer20. The procedure's block runs with the parameter values the
 * host passes, so that its result set is open in the cursor's primary area and is read
 * record by record like a query; in display mode only the block's text goes to the host.
 */
#ifndef XO_DRIVER_PROCEDURES_PROCEDURE_SOURCE_H
#define XO_DRIVER_PROCEDURES_PROCEDURE_SOURCE_H

#include <cstdint>

#include "handle/data_file_handle.h"
#include "interface/driver_api.h"

namespace xo {

// Gives `handle` a reading state that maps every result column of `info` (only those with
// inRecord set reach the host's record), then runs the block, or with `displayOnly` puts
// its text into `query->selectKeyword`. A null `parameters` is an empty list. Results: 0;
// 2 out of memory; 7 the server refused or failed the block (or the cursor is closed);
// 9 the procedure's name or its cursor variable cannot be written into a block safely.
// `overrides` is not read and `errorText` not written.
int32_t RunProcedure(OraSession* session, DataFileHandle* handle, DataFileInfo* info,
                     ParamList* parameters, uint16_t displayOnly, ClauseOverrides* overrides,
                     SQLQuery* query, char* errorText) noexcept;

}  // namespace xo

#endif
