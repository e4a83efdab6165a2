// Unit tests of the query subsystem read the driver's texts (SELECT keywords, operators, the
// alias blank, the warnings) from the built module's string table, as they would at run
// time: the module is loaded, made the driver's own module and started, with WINDIR in a
// temporary folder so that no language module is chosen.
#ifndef XO_TESTS_DRIVER_QUERY_DRIVER_RESOURCES_H
#define XO_TESTS_DRIVER_QUERY_DRIVER_RESOURCES_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "interface/driver_api.h"
#include "interface/driver_state.h"
#include "test_env.h"

namespace xo {

class DriverResources {
 public:
  DriverResources() : windir("WINDIR", folder.str()) {
    const char* build = std::getenv("XO_BUILD_DIR");
    if (build == nullptr)
      build = XO_DEFAULT_BUILD_DIR;
#ifdef _WIN32
    std::filesystem::path path = std::filesystem::path(build) / "bin" / "xodrv32.dll";
#else
    std::filesystem::path path = std::filesystem::path(build) / "lib" / "xodrv32.so";
#endif
    module = LoadLibraryA(path.string().c_str());
    EXPECT_NE(module, nullptr) << path;
    resetDriverStateForTest();
    driverState().ownModule = module;
    SQLInitPhysicalDatabase(nullptr);
  }
  ~DriverResources() {
    SQLTermPhysicalDatabase(nullptr);
    resetDriverStateForTest();
    driverState().ownModule = nullptr;
    if (module != nullptr)
      FreeLibrary(module);
  }
  DriverResources(const DriverResources&) = delete;
  DriverResources& operator=(const DriverResources&) = delete;

  const test::TempDir& temporaryFolder() const {
    return folder;
  }

 private:
  test::TempDir folder;
  test::ScopedEnv windir;
  HMODULE module = nullptr;
};

}  // namespace xo

#endif
