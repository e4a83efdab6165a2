/*
 * The parameter-list exports: the host's copies of a procedure's parameters.
 */
#include "catalogue/data_file.h"
#include "interface/driver_api.h"
#include "interface/export_guard.h"
#include "procedures/param_list.h"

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
