/*
 * Opening and closing data files, and the rule that turns a listed procedure name back
 * into the name the server knows.
 */
#include "catalogue/data_file.h"

#include <cstring>

#include "interface/allocator.h"
#include "interface/export_guard.h"
#include "oracle/session.h"
#if __has_include("procedures/param_list.h")
#include "procedures/param_list.h"
#define XO_HAVE_PARAM_LIST 1
#endif

DataFileHandle::~DataFileHandle() {
  xo::release(name);
  xo::release(queryText);
  name = nullptr;
  queryText = nullptr;
#ifdef XO_HAVE_PARAM_LIST
  xo::releaseParamList(parameters);
#endif
}

namespace xo {

void unwrapProcedureName(char* name) noexcept {
  if (name == nullptr)
    return;
  static constexpr char Wrapper[] = "Proc(";
  char* open = std::strstr(name, Wrapper);
  char* close = std::strrchr(name, ')');
  if (open == nullptr || close == nullptr || close < open)
    return;
  char* inner = open + sizeof Wrapper - 1;
  if (close < inner)
    return;
  std::size_t length = static_cast<std::size_t>(close - inner);
  // The inner name moves left over the wrapper inside the same buffer.
  std::memmove(open, inner, length);
  open[length] = '\0';
}

namespace {

int32_t openDataFile(OraSession* session, const char* name, int16_t kind,
                     DataFileHandle** out) noexcept {
  if (out == nullptr)
    return ResultError;
  *out = nullptr;
  UniquePtr<DataFileHandle> handle = makeUnique<DataFileHandle>();
  if (handle == nullptr)
    return ResultNoMemory;
  handle->cursor = session != nullptr ? &session->cursor : nullptr;
  handle->name = duplicateText(name != nullptr ? name : "");
  if (handle->name == nullptr)
    return ResultNoMemory;
  handle->kind = kind;
  *out = handle.release();
  return ResultOk;
}

}  // namespace
}  // namespace xo

extern "C" {

int32_t XO_EXPORT_CALL SQLOpenDataFileIfRecognizedVer19(OraSession* session, OpenRequest* request,
                                                        const char* name, int16_t kind, void*,
                                                        int16_t* recognised,
                                                        DataFileHandle** handle, void*) {
  return xo::guardExport([&] {
    // This driver opens every name it is given.
    if (recognised != nullptr)
      *recognised = 1;
    int32_t result = xo::openDataFile(session, name, kind, handle);
    if (result == ResultOk && request != nullptr && request->queryOptions != nullptr) {
      (*handle)->dateMode = static_cast<uint16_t>(request->queryOptions->dateMode);
    }
    return result;
  });
}

int32_t XO_EXPORT_CALL SQLOpenDataFileAndIndexChoice(OraSession* session, void*, const char* name,
                                                     int16_t* kind, void*, DataFileHandle** handle,
                                                     void*) {
  return xo::guardExport([&] {
    return xo::openDataFile(session, name, kind != nullptr ? *kind : static_cast<int16_t>(Table),
                            handle);
  });
}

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
    h->~DataFileHandle();
    xo::release(h);
  }
  *handle = nullptr;
  return ResultOk;
}

}  // extern "C"
