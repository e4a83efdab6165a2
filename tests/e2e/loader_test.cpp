// The host loader's answers for modules that are not a complete driver.
#include <gtest/gtest.h>

#include <string>

#include "driver_fixture.h"

namespace {

// The failure must come back as a null driver with a message, and the message has to name the path
// that was tried.
TEST(DriverLoader, ReportsAModuleThatCannotBeLoaded) {
  std::string error;
  auto driver = xo::host::DriverModule::open("/nonexistent/folder/xodrv32.dll", error);
  EXPECT_EQ(driver, nullptr);
  EXPECT_NE(error.find("/nonexistent/folder/xodrv32.dll"), std::string::npos) << error;
}

// The module exports none of the driver's functions, yet it opens. The missing names must equal
// the expected list in the same order, and a missing function is left as a null pointer.
TEST(DriverLoader, NamesEveryExportAModuleLacks) {
  std::string error;
  auto module = xo::host::DriverModule::open(XO_LANG_NO_VERSION, error);
  ASSERT_NE(module, nullptr) << error;
  EXPECT_FALSE(module->complete());
  ASSERT_EQ(module->missingExports().size(), xo::host::expectedExports().size());
  for (std::size_t i = 0; i < module->missingExports().size(); ++i) {
    EXPECT_EQ(module->missingExports()[i], xo::host::expectedExports()[i].name);
  }
  EXPECT_EQ(module->exports().SQLInitPhysicalDatabase, nullptr);
}

}  // namespace
