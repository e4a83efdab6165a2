/*
 * The module's entry point. It only records the module handle; no resource, Oracle or memory
 * set-up happens before SQLInitPhysicalDatabase. On Windows the loader calls DllMain; a
 * native build calls it from a static object's constructor and destructor, which run when
 * the module is loaded and unloaded.
 */
#include <windows.h>

#include "interface/driver_state.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
  xo::driverState().ownModule = instance;
  return TRUE;
}

#ifndef _WIN32
namespace {

struct LoadHook {
  LoadHook() noexcept { DllMain(winapi_ModuleFromAddress(this), DLL_PROCESS_ATTACH, nullptr); }
  ~LoadHook() { DllMain(winapi_ModuleFromAddress(this), DLL_PROCESS_DETACH, nullptr); }
};

const LoadHook loadHook;

}  // namespace
#endif
