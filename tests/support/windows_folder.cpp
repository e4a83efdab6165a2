/*
 * Prepares the folder profile functions read, and makes temporary file creation fail, with one
 * implementation for Windows and one for other platforms. On Windows the first write or removal of
 * a name records the file's prior state, and the destructor puts that state back into the real
 * folder. Elsewhere the folder is a temporary directory, so nothing needs recording.
 */
#include "windows_folder.h"

#include <windows.h>

#include <fstream>

#ifndef _WIN32
#include <winapi_faults.h>
#endif

namespace xo::test {

#ifdef _WIN32

ScopedWindowsFolder::ScopedWindowsFolder() {
  char folder[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryA(folder, sizeof folder);
  // GetWindowsDirectoryA returns 0 on failure and the needed size when the buffer is too small;
  // both leave path_ empty.
  path_ = n > 0 && n < sizeof folder ? std::filesystem::path(folder) : std::filesystem::path();
}

ScopedWindowsFolder::~ScopedWindowsFolder() {
  for (const auto& [name, original] : originals_) {
    std::error_code ec;
    if (original) {
      std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
      out << *original;
    } else {
      std::filesystem::remove(path_ / name, ec);
    }
  }
  // The profile functions may keep a file's content cached; this makes them read it anew.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr);
}

void ScopedWindowsFolder::keep(const std::string& name) {
  // Only the first call for a name records, so after two writes the content from before the first
  // is restored.
  if (originals_.count(name))
    return;
  std::error_code ec;
  if (std::filesystem::exists(path_ / name, ec))
    originals_[name] = readFile(path_ / name);
  else
    originals_[name] = std::nullopt;
}

std::filesystem::path ScopedWindowsFolder::write(const std::string& name,
                                                 const std::string& content) {
  keep(name);
  std::filesystem::path file = path_ / name;
  {
    // The inner block closes the stream, so the content is on disk before the profile cache is
    // dropped.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
  }
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr);
  return file;
}

void ScopedWindowsFolder::remove(const std::string& name) {
  keep(name);
  std::error_code ec;
  std::filesystem::remove(path_ / name, ec);
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr);
}

ScopedTempFileFailure::ScopedTempFileFailure() {
  char folder[MAX_PATH] = {};
  // Must run before TMP and TEMP are replaced, since GetTempPathA reads them.
  GetTempPathA(sizeof folder, folder);
  std::string missing =
      std::string(folder) + "xo-no-such-folder-" + std::to_string(GetCurrentProcessId()) + "\\";
  tmp_ = std::make_unique<ScopedEnv>("TMP", missing);
  temp_ = std::make_unique<ScopedEnv>("TEMP", missing);
}

ScopedTempFileFailure::~ScopedTempFileFailure() = default;

#else

// dir_ is declared before windir_, so it exists when its path is read here and outlives the
// override.
ScopedWindowsFolder::ScopedWindowsFolder()
    : dir_(std::make_unique<TempDir>()),
      windir_(std::make_unique<ScopedEnv>("WINDIR", dir_->str())) {
  path_ = dir_->path();
}

ScopedWindowsFolder::~ScopedWindowsFolder() = default;

void ScopedWindowsFolder::keep(const std::string&) {}

std::filesystem::path ScopedWindowsFolder::write(const std::string& name,
                                                 const std::string& content) {
  return dir_->write(name, content);
}

void ScopedWindowsFolder::remove(const std::string& name) {
  std::error_code ec;
  std::filesystem::remove(path_ / name, ec);
}

ScopedTempFileFailure::ScopedTempFileFailure() {
  winapi_FailTempFileCreation(-1);
}

ScopedTempFileFailure::~ScopedTempFileFailure() {
  winapi_FailTempFileCreation(0);
}

#endif

}  // namespace xo::test
