/*
 * The driver's process-wide state: one instance, zeroed when the module loads, used from the
 * host's one thread without locks. The entry point fills ownModule; start-up, the bitmap
 * query and the language-module rules keep the rest.
 */
#ifndef XO_DRIVER_INTERFACE_DRIVER_STATE_H
#define XO_DRIVER_INTERFACE_DRIVER_STATE_H

#include <windows.h>

#include <cstdint>

#include "oci7.h"

namespace xo {

// Which entry point loaded the language module, and so which one releases it.
enum class LanguageOwner : uint8_t { None, StartUp, BitmapQuery };

constexpr int SelectTextSize = 255;

struct DriverState {
  HMODULE ownModule;
  HMODULE resourceModule;  // null until start-up or the bitmap query resolves it
  HMODULE languageModule;  // null when no language module is loaded
  LanguageOwner languageModuleOwner;
  char selectPrefix[SelectTextSize];       // text 113, "SELECT "
  char selectPrefixBreak[SelectTextSize];  // text 114, "SELECT \r\n    "
  Lda_Def* sharedLogon;                    // the host's logon area in shared-connection mode
  uint16_t sharedUseCount;                 // sessions made on sharedLogon, not yet logged off
};

DriverState& driverState() noexcept;

// Back to the state of a freshly loaded module, keeping ownModule. Tests only: it forgets a
// loaded language module without releasing it, so release it first.
void resetDriverStateForTest() noexcept;

}  // namespace xo

#endif
