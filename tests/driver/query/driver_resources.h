// Unit tests of the query subsystem read the driver's texts (SELECT keywords, operators, the
// alias blank, the warnings) from the built module's string table, as they would at run
// time: the module is loaded, made the driver's own module and started, with WINDIR in a
// temporary folder so that no language module is chosen.
#ifndef XO_TESTS_DRIVER_QUERY_DRIVER_RESOURCES_H
#define XO_TESTS_DRIVER_QUERY_DRIVER_RESOURCES_H

#include <gtest/gtest.h>

#include <memory>

#include "built_driver.h"
#include "interface/driver_api.h"
#include "interface/driver_state.h"
#include "test_env.h"

namespace xo {

class DriverResources {
 public:
  DriverResources() : windir("WINDIR", folder.str()) {
    EXPECT_TRUE(driver.open()) << test::builtDriverPath();
    SQLInitPhysicalDatabase(nullptr);
  }
  ~DriverResources() {
    SQLTermPhysicalDatabase(nullptr);
    driver.close();
  }
  DriverResources(const DriverResources&) = delete;
  DriverResources& operator=(const DriverResources&) = delete;

  const test::TempDir& temporaryFolder() const { return folder; }

 private:
  test::TempDir folder;
  test::ScopedEnv windir;
  test::BuiltDriver driver;
};

}  // namespace xo

#endif
