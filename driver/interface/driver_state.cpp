/*
 * Keeps one file-local state object behind an accessor; the test reset spares only ownModule.
 */
#include "interface/driver_state.h"

namespace xo {
namespace {
DriverState state{};
}

DriverState& driverState() noexcept {
  return state;
}

void resetDriverStateForTest() noexcept {
  HMODULE own = state.ownModule;
  state = DriverState{};
  state.ownModule = own;
}

}  // namespace xo
