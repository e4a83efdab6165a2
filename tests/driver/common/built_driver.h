// The built driver module in the driver's unit tests: its texts and dialog templates come from
// the module's resources, as they do at run time, so a test loads the module and makes it the
// driver's own module over a fresh driver state.
//
//   xo::test::BuiltDriver driver;
//   ASSERT_TRUE(driver.open()) << xo::test::builtDriverPath();
//   ...
//   driver.close();  // or at destruction
#ifndef XO_TESTS_DRIVER_COMMON_BUILT_DRIVER_H
#define XO_TESTS_DRIVER_COMMON_BUILT_DRIVER_H

#include <windows.h>

#include <filesystem>

namespace xo::test {

// xodrv32.dll (Win32) or xodrv32.so under $XO_BUILD_DIR, else under the build folder the tests
// were configured in.
std::filesystem::path builtDriverPath();

class BuiltDriver {
 public:
  BuiltDriver() = default;
  ~BuiltDriver() { close(); }
  BuiltDriver(const BuiltDriver&) = delete;
  BuiltDriver& operator=(const BuiltDriver&) = delete;

  // Loads the module, resets the driver state and makes the module its own; false when the
  // module cannot be loaded (the state is reset all the same).
  bool open();
  // Resets the driver state, leaves it without an own module and frees the module. Does
  // nothing unless open() was called since the last close().
  void close();

  HMODULE handle() const { return module_; }

 private:
  HMODULE module_ = nullptr;
  bool opened_ = false;
};

}  // namespace xo::test

#endif
