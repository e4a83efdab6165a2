// What the end-to-end tests share: where the built modules are, and a fixture that opens a
// private copy of the driver module in a temporary folder, with WINDIR (the folder of win.ini)
// pointing into that folder. A private copy is a module of its own, with its own driver state,
// so each test starts as a freshly loaded driver.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "loader/driver_module.h"
#include "test_env.h"

namespace xo::e2e {

// File name of a module on this platform: "Q4R8N2DE" gives Q4R8N2DE.so or Q4R8N2DE.dll.
std::string moduleFileName(const std::string& baseName);
// A module of the build (build/native/lib or build/win32/bin).
std::filesystem::path builtModule(const std::string& baseName);
// The name a program passes to LoadLibraryA for the module file at `path` (".dll" natively too).
std::string loadName(const std::filesystem::path& path);

class DriverFixture : public ::testing::Test {
 protected:
  DriverFixture();
  void SetUp() override;
  void TearDown() override;

  // Writes win.ini into WINDIR; nullopt leaves the folder without win.ini.
  void setLanguage(const std::optional<std::string>& setting);
  // Copies a module file into the temporary folder under `relative` (a file name or a path).
  std::filesystem::path install(const std::filesystem::path& module, const std::string& relative);
  // Opens the driver copy; fails the test when it cannot be loaded or lacks an export.
  void openDriver();
  void closeDriver();
  // Closes the driver and moves on to a fresh subfolder (its own WINDIR and driver copy), so
  // that nothing of the previous round is reused: a module copy is never overwritten.
  void newRound();

  const xo::host::DriverExports& api() const { return driver_->exports(); }
  HMODULE driverHandle() const { return driver_->handle(); }
  // The current round's folder; relative paths of setLanguage and install start here.
  std::filesystem::path folder() const;

 private:
  xo::test::TempDir folder_;
  int round_ = 0;
  std::unique_ptr<xo::test::ScopedEnv> windir_;
  std::unique_ptr<xo::host::DriverModule> driver_;
};

}  // namespace xo::e2e
