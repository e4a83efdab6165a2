/*
 * Gives each end-to-end test a driver of its own in a temporary folder, with the language setting
 * under the test's control. SetUp makes the round's folder and points WINDIR into it, setLanguage
 * stores the setting, install copies module files in, and openDriver copies the built driver and
 * loads that copy. The round number picks the folder these steps share, so newRound closes the
 * driver before it counts up and runs SetUp again.
 */
#include "driver_fixture.h"

#include <cstdlib>

namespace xo::e2e {

#ifdef _WIN32
namespace {
// Windows keeps the profile itself (WINDIR does not move it): the setting is written there
// for the test and the value found before the first change is put back afterwards.
std::optional<std::optional<std::string>> savedLanguage;

// The default "\x01" marks a missing key: it comes back as length 1 with the byte 1 and becomes
// nullopt. A key that is present but empty gives an empty string, so the two cases stay apart.
std::optional<std::string> profileLanguage() {
  char value[257] = {};
  if (GetProfileStringA("intl", "sLanguage", "\x01", value, sizeof value) == 1 && value[0] == 1)
    return std::nullopt;
  return std::string(value);
}

// A null pointer makes WriteProfileStringA delete the key, so nullopt restores "no setting" rather
// than an empty one.
void writeProfileLanguage(const std::optional<std::string>& value) {
  WriteProfileStringA("intl", "sLanguage", value ? value->c_str() : nullptr);
}
}  // namespace
#endif

std::string moduleFileName(const std::string& baseName) {
#ifdef _WIN32
  return baseName + ".dll";
#else
  return baseName + ".so";
#endif
}

std::filesystem::path builtModule(const std::string& baseName) {
  const char* build = std::getenv("XO_BUILD_DIR");
  // Run by ctest the variable names the build; run by hand the build the test was made in.
  std::filesystem::path root = build != nullptr ? build : XO_DEFAULT_BUILD_DIR;
#ifdef _WIN32
  return root / "bin" / moduleFileName(baseName);
#else
  return root / "lib" / moduleFileName(baseName);
#endif
}

std::string loadName(const std::filesystem::path& path) {
  std::filesystem::path name = path;
  name.replace_extension(".dll");
  name.make_preferred();
  return name.string();
}

DriverFixture::DriverFixture() = default;

std::filesystem::path DriverFixture::folder() const {
  return folder_.path() / ("round" + std::to_string(round_));
}

void DriverFixture::SetUp() {
  std::filesystem::create_directories(folder() / "windows");
  // The old override must end before the new one starts. With the assignment alone, make_unique
  // would run first and the old object would be destroyed after it.
  windir_.reset();
  windir_ = std::make_unique<xo::test::ScopedEnv>("WINDIR", (folder() / "windows").string());
}

void DriverFixture::newRound() {
  closeDriver();
  ++round_;
  SetUp();
}

void DriverFixture::TearDown() {
  closeDriver();
  windir_.reset();
#ifdef _WIN32
  if (savedLanguage) {
    writeProfileLanguage(*savedLanguage);
    savedLanguage.reset();
  }
#endif
}

void DriverFixture::setLanguage(const std::optional<std::string>& setting) {
#ifdef _WIN32
  // Only the first change saves the value. A later call would otherwise save what the test itself
  // wrote. The inner optional records that the key was absent.
  if (!savedLanguage)
    savedLanguage = profileLanguage();
  writeProfileLanguage(setting);
  return;
#endif
  std::filesystem::path ini = folder() / "windows" / "win.ini";
  if (!setting) {
    std::filesystem::remove(ini);
    return;
  }
  folder_.write(
      "round" + std::to_string(round_) + "/windows/win.ini",
      "[windows]\r\nBeep=yes\r\n\r\n[intl]\r\nsLanguage=" + *setting + "\r\niCountry=1\r\n");
}

std::filesystem::path DriverFixture::install(const std::filesystem::path& module,
                                             const std::string& relative) {
  std::filesystem::path target = (folder() / relative).make_preferred();
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(module, target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

void DriverFixture::openDriver() {
  std::filesystem::path copy =
      install(builtModule("xodrv32"), "driver/" + moduleFileName("xodrv32"));
  std::string error;
  driver_ = xo::host::DriverModule::open(copy.string(), error);
  ASSERT_NE(driver_, nullptr) << error;
  // Each missing name is reported without stopping, so one run lists them all before the final
  // check ends the set-up.
  for (const std::string& name : driver_->missingExports()) {
    ADD_FAILURE() << "missing " << name;
  }
  ASSERT_TRUE(driver_->complete());
}

void DriverFixture::closeDriver() {
  driver_.reset();
}

}  // namespace xo::e2e
