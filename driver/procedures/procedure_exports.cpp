/*
 * The parameter-list exports: the host's copies of a procedure's parameters, and the prompt
 * for their values on such a copy.
 */
#include "handle/data_file_handle.h"
#include "handle/param_list.h"
#include "interface/driver_api.h"
#include "interface/export_guard.h"
#include "interface/wait_cursor.h"
#include "procedures/param_prompt.h"

extern "C" int32_t XO_EXPORT_CALL SQLFetchTableParamInfo(DataFileHandle* handle, ParamList** list,
                                                         void*) {
  return xo::guardExport([&]() -> int32_t {
    if (list == nullptr)
      return ResultNoMemory;  // nowhere to hand the copy
    *list = nullptr;
    static const ParamList empty{};
    xo::ParamListPtr copy(xo::copyParamList(handle != nullptr ? handle->parameters : empty));
    if (copy == nullptr)
      return ResultNoMemory;
    // An incomplete copy would give the procedure too few arguments: the host gets none.
    if (xo::takeFailed(*copy) != 0)
      return ResultNoMemory;
    *list = copy.release();
    return ResultOk;
  });
}

extern "C" int32_t XO_EXPORT_CALL SQLFreeTableParamInfo(ParamList** list, void*) {
  if (list != nullptr) {
    xo::destroyParamList(*list);
    *list = nullptr;
  }
  return ResultOk;
}

extern "C" int32_t XO_EXPORT_CALL SQLPromptForTableParams(ParamList* list, ParamList** edited,
                                                          void*) {
  return xo::guardExport([&]() -> int32_t {
    xo::WaitCursor wait;
    if (list == nullptr || list->count == 0)
      return ResultOk;
    if (edited == nullptr)
      return ResultNoMemory;  // nowhere to hand the copy
    xo::ParamListPtr copy(xo::copyParamList(*list));
    *edited = copy.get();
    if (copy == nullptr)
      return ResultNoMemory;
    if (xo::takeFailed(*copy) != 0) {
      *edited = nullptr;
      return ResultNoMemory;
    }
    const INT_PTR shown = xo::showParameterDialog(*copy);
    if (shown == xo::ParameterDialogNoMemory) {
      *edited = nullptr;
      return ResultNoMemory;
    }
    if (shown == 0) {
      *edited = nullptr;
      return ResultCancelled;
    }
    copy.release();
    return ResultOk;
  });
}
