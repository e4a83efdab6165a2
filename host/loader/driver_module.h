/*
 * The host's side of the driver module: opens the module by path (LoadLibraryA, the stand-in's
 * natively), resolves every one of the 52 exports by its exported name and hands out typed
 * function pointers. The dialog procedures are resolved by their decorated names on Win32 and
 * by their C++ symbols natively (see driver/interface/export_list.h).
 */
#ifndef XO_HOST_LOADER_DRIVER_MODULE_H
#define XO_HOST_LOADER_DRIVER_MODULE_H

#include <memory>
#include <string>
#include <vector>

#include "interface/driver_api.h"
#include "interface/export_list.h"

namespace xo::host {

// One typed pointer per export, named like the export; null when the module lacks it.
struct DriverExports {
#define XO_EXPORT_POINTER(ordinal, function, arguments) decltype(&::function) function = nullptr;
  XO_DRIVER_DIALOG_EXPORTS(XO_EXPORT_POINTER)
  XO_DRIVER_PLAIN_EXPORTS(XO_EXPORT_POINTER)
#undef XO_EXPORT_POINTER
};

// The export table as the host expects it.
struct ExportName {
  int ordinal;
  const char* name;  // the exported name on this platform
  int argumentCount;
};
const std::vector<ExportName>& expectedExports();

class DriverModule {
 public:
  // Opens the module at `path`. Null when it cannot be loaded, with the reason in `error`.
  // A module that loads but lacks exports is returned; missingExports() names them.
  static std::unique_ptr<DriverModule> open(const std::string& path, std::string& error);

  ~DriverModule();
  DriverModule(const DriverModule&) = delete;
  DriverModule& operator=(const DriverModule&) = delete;

  HMODULE handle() const { return module_; }
  const DriverExports& exports() const { return exports_; }
  const DriverExports* operator->() const { return &exports_; }
  // Exported names the module does not have; empty for a complete driver.
  const std::vector<std::string>& missingExports() const { return missing_; }
  bool complete() const { return missing_.empty(); }

 private:
  explicit DriverModule(HMODULE module) : module_(module) {}
  HMODULE module_;
  DriverExports exports_;
  std::vector<std::string> missing_;
};

}  // namespace xo::host

#endif
