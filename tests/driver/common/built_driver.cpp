/*
 * Loads the module from the build tree that XO_BUILD_DIR or the configured default names, and
 * keeps the driver state's ownModule in step with it.
 */
#include "built_driver.h"

#include <cstdlib>

#include "interface/driver_state.h"

namespace xo::test {

std::filesystem::path builtDriverPath() {
  const char* build = std::getenv("XO_BUILD_DIR");
  std::filesystem::path root = build != nullptr ? build : XO_DEFAULT_BUILD_DIR;
#ifdef _WIN32
  return root / "bin" / "xodrv32.dll";
#else
  return root / "lib" / "xodrv32.so";
#endif
}

bool BuiltDriver::open() {
  close();
  // Set before the load, so close() resets the state after a failed load too.
  opened_ = true;
  module_ = LoadLibraryA(builtDriverPath().string().c_str());
  resetDriverStateForTest();
  driverState().ownModule = module_;
  return module_ != nullptr;
}

void BuiltDriver::close() {
  if (!opened_)
    return;
  opened_ = false;
  resetDriverStateForTest();
  driverState().ownModule = nullptr;
  if (module_ != nullptr)
    FreeLibrary(module_);
  module_ = nullptr;
}

}  // namespace xo::test
