#include "interface/resource_text.h"

#include <limits>

#include "interface/driver_state.h"

namespace xo {

HMODULE activeResourceModule() noexcept {
  const DriverState& state = driverState();
  return state.resourceModule != nullptr ? state.resourceModule : state.ownModule;
}

int loadResourceText(unsigned id, char* buffer, int size) noexcept {
  if (buffer == nullptr || size <= 0)
    return 0;
  buffer[0] = '\0';
  int copied = LoadStringA(activeResourceModule(), id, buffer, size);
  if (copied < 0)
    copied = 0;
  if (copied >= size)
    copied = size - 1;
  buffer[copied] = '\0';
  return copied;
}

int32_t parseDecimal(const char* text) noexcept {
  if (text == nullptr)
    return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  int64_t value = 0;
  const int64_t limit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
  while (*p >= '0' && *p <= '9') {
    if (value < limit)
      value = value * 10 + (*p - '0');
    ++p;
  }
  if (negative)
    value = -value;
  if (value > std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min())
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace xo
