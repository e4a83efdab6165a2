/*
 * DataFileHandle: one opened table, view, synonym or stored procedure, from the open call to
 * SQLCloseDataFile. Opening does not touch the server; the handle records the listed name,
 * the kind and the host's date preference, and refers to its session's cursor, which every
 * handle of the session shares and none owns.
 */
#ifndef XO_DRIVER_HANDLE_DATA_FILE_HANDLE_H
#define XO_DRIVER_HANDLE_DATA_FILE_HANDLE_H

#include <cstdint>

#include "interface/driver_api.h"

namespace xo {
class OraCursor;
struct ReadState;
}  // namespace xo

struct DataFileHandle {
  xo::OraCursor* cursor = nullptr;  // the session's; not owned
  char* name = nullptr;             // owned; never null in a handle the host holds
  int16_t isFirstTable = 1;
  int16_t isLastTable = 0;
  char* queryText = nullptr;  // owned; the statement kept when a query is built, not run
  int16_t kind = Table;
  uint16_t dateMode = AsDate;          // DATE columns described as a DateField unless the host asks
  xo::ReadState* readState = nullptr;  // released by SQLTermDataFileForReading, not by close
  ParamList parameters = {};           // the procedure's parameters, owned

  DataFileHandle() noexcept = default;
  ~DataFileHandle();
  DataFileHandle(const DataFileHandle&) = delete;
  DataFileHandle& operator=(const DataFileHandle&) = delete;
};

namespace xo {

// Turns a listed procedure name back into the server's: "OWNER.Proc(NAME)" becomes
// "OWNER.NAME", "OWNER.Proc(PKG.NAME)" becomes "OWNER.PKG.NAME". A name without the wrapper
// (or whose last ")" comes before "Proc(") is left alone, so applying it twice changes
// nothing. Works in place.
void unwrapProcedureName(char* name) noexcept;

}  // namespace xo

#endif
