// The Windows folder as the profile functions see it, for the length of a test: the folder a
// bare file name such as "qln.ini" is read from by GetPrivateProfileStringA. Natively that is
// a temporary folder named by WINDIR (the stand-in reads its .ini files there); on Windows it
// is the real Windows folder, where every file written here is removed again, or put back as
// it was, when the scope ends.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "test_env.h"

namespace xo::test {

class ScopedWindowsFolder {
 public:
  ScopedWindowsFolder();
  ~ScopedWindowsFolder();
  ScopedWindowsFolder(const ScopedWindowsFolder&) = delete;
  ScopedWindowsFolder& operator=(const ScopedWindowsFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes (or replaces) a file directly in the folder, e.g. write("qln.ini", "[...]\n").
  std::filesystem::path write(const std::string& name, const std::string& content);
  void remove(const std::string& name);

 private:
  void keep(const std::string& name);

  std::filesystem::path path_;
#ifdef _WIN32
  std::map<std::string, std::optional<std::string>> originals_;  // content before the test
#else
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<ScopedEnv> windir_;
#endif
};

// Makes the creation of temporary files fail for a scope, as when the temporary folder cannot
// be written: natively through the stand-in's fault switch, on Windows by pointing TMP and
// TEMP at a folder that does not exist.
class ScopedTempFileFailure {
 public:
  ScopedTempFileFailure();
  ~ScopedTempFileFailure();
  ScopedTempFileFailure(const ScopedTempFileFailure&) = delete;
  ScopedTempFileFailure& operator=(const ScopedTempFileFailure&) = delete;

 private:
#ifdef _WIN32
  std::unique_ptr<ScopedEnv> tmp_, temp_;
#endif
};

}  // namespace xo::test
