/*
 * Finding and checking the language module. Nothing here is ever reported: a missing
 * setting, a missing or unloadable library, one without GetResDllVersion or with another
 * version all end in the driver's own module, without a system error box.
 */
#include "interface/language_module.h"

#include <cstdint>
#include <cstring>

#include "resources/resource_ids.h"

namespace xo {
namespace {

constexpr DWORD ModulePathSize = 771;
constexpr DWORD LanguageSettingSize = 257;

bool isSeparator(char c) noexcept {
  return c == '\\' || c == '/';
}

// Appends `text` (at most `count` characters) at `length`; false when it does not fit.
bool append(char* path, std::size_t size, std::size_t& length, const char* text,
            std::size_t count) noexcept {
  std::size_t available = std::strlen(text);
  if (count > available)
    count = available;
  if (length + count + 1 > size)
    return false;
  std::memcpy(path + length, text, count);
  length += count;
  path[length] = '\0';
  return true;
}

bool qualifies(HMODULE library) noexcept {
  FARPROC found = GetProcAddress(library, "GetResDllVersion");
  if (found == nullptr)
    return false;
  // GetResDllVersion takes no arguments, so its calling convention does not matter here.
  using VersionFunction = DWORD(WINAPI*)(void);
  auto version = reinterpret_cast<VersionFunction>(reinterpret_cast<void (*)(void)>(found));
  return version() == LANGUAGE_MODULE_VERSION;
}

}  // namespace

bool languageModulePath(const char* ownPath, const char* setting, char* path,
                        std::size_t size) noexcept {
  if (path == nullptr || size == 0)
    return false;
  path[0] = '\0';
  // Drive (a letter and a colon) and directory: everything up to and with the last
  // separator, so a non-empty directory always ends in one.
  std::size_t driveLength = (ownPath[0] != '\0' && ownPath[1] == ':') ? 2 : 0;
  const char* rest = ownPath + driveLength;
  std::size_t directoryLength = 0;
  for (std::size_t i = 0; rest[i] != '\0'; ++i) {
    if (isSeparator(rest[i]))
      directoryLength = i + 1;
  }
  std::size_t length = 0;
  if (!append(path, size, length, ownPath, driveLength) ||
      !append(path, size, length, rest, directoryLength)) {
    path[0] = '\0';
    return false;
  }
  if (append(path, size, length, LanguageModuleBaseName, std::strlen(LanguageModuleBaseName)) &&
      append(path, size, length, setting, 2) && append(path, size, length, ".dll", 4)) {
    return true;
  }
  path[0] = '\0';
  return false;
}

HMODULE resolveResourceModule(LanguageOwner caller) noexcept {
  DriverState& state = driverState();
  if (state.languageModule != nullptr)
    return state.languageModule;

  char ownPath[ModulePathSize];
  DWORD length = GetModuleFileNameA(state.ownModule, ownPath, ModulePathSize);
  if (length == 0 || length >= ModulePathSize)
    return state.ownModule;
  ownPath[length] = '\0';
  OemToCharA(ownPath, ownPath);

  char setting[LanguageSettingSize];
  setting[0] = '\0';
  GetProfileStringA("intl", "sLanguage", "", setting, LanguageSettingSize);
  setting[LanguageSettingSize - 1] = '\0';
  if (setting[0] == '\0')
    return state.ownModule;

  char path[ModulePathSize];
  if (!languageModulePath(ownPath, setting, path, sizeof path))
    return state.ownModule;

  UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE library = LoadLibraryA(path);
  SetErrorMode(previousMode);
  if (library == nullptr)
    return state.ownModule;
  if (!qualifies(library)) {
    FreeLibrary(library);
    return state.ownModule;
  }
  state.languageModule = library;
  state.languageModuleOwner = caller;
  return library;
}

void releaseLanguageModule(LanguageOwner caller) noexcept {
  DriverState& state = driverState();
  if (state.languageModule == nullptr || state.languageModuleOwner != caller)
    return;
  FreeLibrary(state.languageModule);
  state.languageModule = nullptr;
  state.languageModuleOwner = LanguageOwner::None;
  state.resourceModule = nullptr;
}

}  // namespace xo
