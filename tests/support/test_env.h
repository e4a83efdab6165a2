// Small fixtures for tests on both platforms: a temporary folder removed afterwards, and an
// environment variable set for the length of a scope.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace xo::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // Writes a file below the folder (creating folders on the way) and returns its path.
  std::filesystem::path write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

class ScopedEnv {
 public:
  // value nullopt: the variable is removed for the scope.
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

std::string readFile(const std::filesystem::path& path);

}  // namespace xo::test
