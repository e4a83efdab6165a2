/*
 * The handle's release of what it owns, and the rule that turns a listed procedure name back
 * into the name the server knows.
 */
#include "handle/data_file_handle.h"

#include <cstring>

#include "handle/param_list.h"
#include "interface/allocator.h"

DataFileHandle::~DataFileHandle() {
  xo::release(name);
  xo::release(queryText);
  name = nullptr;
  queryText = nullptr;
  xo::releaseParamList(parameters);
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

}  // namespace xo
