/*
 * Opening and closing data files.
 */
#include "catalogue/data_file.h"

#include "handle/data_file_handle.h"

#include <cstring>

#include "interface/allocator.h"
#include "oracle/session.h"
#include "handle/param_list.h"

namespace xo {

// Builds a handle that owns a copy of the name but only points at the cursor inside the session,
// so the session must outlive that use; `out` stays null until every allocation has succeeded.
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

}  // namespace xo
