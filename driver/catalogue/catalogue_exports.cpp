/*
 * The catalogue exports: the table-name list and its release, opening and closing data files,
 * the column description and the index information with their releases. The options dialog's
 * procedure is the dialog's own (fetch_options_dialog.cpp).
 */
#include <cstring>

#include "catalogue/column_info.h"
#include "catalogue/data_file.h"
#include "catalogue/index_info.h"
#include "catalogue/table_list.h"
#include "handle/data_file_handle.h"
#include "interface/allocator.h"
#include "interface/driver_api.h"
#include "interface/export_guard.h"
#include "interface/wait_cursor.h"
#include "oracle/session.h"

extern "C" {

// Gives the host its C entry points for listing tables, opening one, describing its columns and
// indexes, and releasing the results. Opening yields a DataFileHandle, which carries the name,
// kind, date mode and cursor that the column description is later made from. The index information
// is built in turn from that description, so the calls go open, describe, index. The work itself
// is done by functions in xo, called inside guardExport, while the release calls accept a null
// argument and answer ResultOk.
int32_t XO_EXPORT_CALL SQLFreeTableNameList(char** names, int32_t count, void*) {
  if (names == nullptr)
    return ResultOk;
  for (int32_t i = 0; i < count; ++i) {
    // Only the strings are released; the array holding them stays with the caller.
    xo::release(names[i]);
    names[i] = nullptr;
  }
  return ResultOk;
}

// The recognised flag is set before the open is tried, so it is 1 even when the open fails; the
// result code tells the two apart.
int32_t XO_EXPORT_CALL SQLOpenDataFileIfRecognizedVer19(OraSession* session, OpenRequest* request,
                                                        const char* name, int16_t kind, void*,
                                                        int16_t* recognised,
                                                        DataFileHandle** handle, void*) {
  return xo::guardExport([&] {
    // This driver opens every name it is given.
    if (recognised != nullptr)
      *recognised = 1;
    int32_t result = xo::openDataFile(session, name, kind, handle);
    // The handle is touched only after a successful open. The date mode is copied into it here
    // because SQLFetchDataFileInfo has no request to read it from.
    if (result == ResultOk && request != nullptr && request->queryOptions != nullptr) {
      (*handle)->dateMode = static_cast<uint16_t>(request->queryOptions->dateMode);
    }
    return result;
  });
}

// The kind comes by pointer here, and a null one means a table. No request is taken, so the date
// mode stays as openDataFile left it.
int32_t XO_EXPORT_CALL SQLOpenDataFileAndIndexChoice(OraSession* session, void*, const char* name,
                                                     int16_t* kind, void*, DataFileHandle** handle,
                                                     void*) {
  return xo::guardExport([&] {
    return xo::openDataFile(session, name, kind != nullptr ? *kind : static_cast<int16_t>(Table),
                            handle);
  });
}

// Declines through the flag and not through an error: the result is ResultOk with recognised at 0.
int32_t XO_EXPORT_CALL SQLOpenDataAndIndexFileIfRecog(void*, void*, void*, void*,
                                                      int16_t* recognised, void*, void*, void*) {
  // No combined data-and-index files here.
  if (recognised != nullptr)
    *recognised = 0;
  return ResultOk;
}

int32_t XO_EXPORT_CALL SQLCloseDataFile(void*, DataFileHandle** handle, void*) {
  if (handle == nullptr)
    return ResultOk;
  DataFileHandle* h = *handle;
  if (h != nullptr) {
    // The handle's memory goes back through xo::release, which does not run a destructor, so that
    // is called by hand first; delete would not match the allocator.
    h->~DataFileHandle();
    xo::release(h);
  }
  *handle = nullptr;
  return ResultOk;
}

int32_t XO_EXPORT_CALL SQLFetchTableNameListVer19(OraSession* session, void*, char** names,
                                                  int16_t* kinds, uint16_t capacity,
                                                  uint32_t* count, FetchOptions* options,
                                                  char* errorText) {
  xo::WaitCursor wait;
  return xo::guardExport([&] {
    return xo::fetchTableNames(session, names, kinds, capacity, count, options, errorText);
  });
}

// The caller's pointer is cleared before anything else, so a null handle gives ResultRejected with
// no stale description left behind.
int32_t XO_EXPORT_CALL SQLFetchDataFileInfo(DataFileHandle* handle, void*, DataFileInfo** info,
                                            char* errorText) {
  if (info != nullptr)
    *info = nullptr;
  return xo::guardExport([&]() -> int32_t {
    xo::WaitCursor wait;
    if (handle == nullptr)
      return ResultRejected;
    // Must come before the request is built, which takes its name from the handle.
    if (handle->kind == StoredProcedure)
      xo::unwrapProcedureName(handle->name);
    // The request points at the handle's own parameters, not at a copy, so the handle must stay
    // open during the describe.
    xo::DescribeRequest request{handle->cursor, handle->name, handle->kind, handle->dateMode,
                                &handle->parameters};
    return xo::describeDataFile(request, info, errorText);
  });
}

int32_t XO_EXPORT_CALL SQLFreeDataFileInfo(DataFileInfo** info, void*) {
  if (info != nullptr) {
    xo::releaseDataFileInfo(*info);
    *info = nullptr;
  }
  return ResultOk;
}

// Unlike SQLFreeDataFileInfo this does not clear the pointer, so the caller must not pass the same
// one again.
int32_t XO_EXPORT_CALL SQLFreeDataFileIndexInfo(DataFileIndexInfo** indexInfo, void*) {
  // The host discards its pointer itself; it is left as it was.
  if (indexInfo != nullptr)
    xo::releaseIndexInfo(*indexInfo);
  return ResultOk;
}

// Works from the column description passed in, so SQLFetchDataFileInfo has to come first. The
// handle supplies only the kind, and a null handle counts as a table.
int32_t XO_EXPORT_CALL SQLFetchDataFileIndexInfo(DataFileHandle* handle, DataFileInfo* info,
                                                 DataFileIndexInfo** indexInfo, void*) {
  return xo::guardExport([&]() -> int32_t {
    const int16_t kind = handle != nullptr ? handle->kind : static_cast<int16_t>(Table);
    return xo::buildIndexInfo(kind, info, indexInfo);
  });
}

}  // extern "C"
