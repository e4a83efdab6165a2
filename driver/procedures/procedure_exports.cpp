/*
 * The parameter-list exports: the host's copies of a procedure's parameters.
 */
#include "interface/driver_api.h"
#include "procedures/param_list.h"

extern "C" int32_t XO_EXPORT_CALL SQLFreeTableParamInfo(ParamList** list, void*) {
  if (list != nullptr) {
    xo::destroyParamList(*list);
    *list = nullptr;
  }
  return ResultOk;
}
