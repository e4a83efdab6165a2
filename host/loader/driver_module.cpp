/*
 * Loads the driver module and binds its exports to typed pointers. The two export lists of the
 * interface header are expanded once into the table of expected names and once into a lookup per
 * export, which fills the DriverExports member of the same name. A failed load ends the open with
 * a reason, while a failed lookup only records the name and leaves that pointer null.
 */
#include "loader/driver_module.h"

namespace xo::host {
namespace {

// GetProcAddress answers a FARPROC; the detour through void(*)() is the conversion between
// function pointer types that compilers accept without a warning.
template <class Function>
Function typed(FARPROC found) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(found));
}

}  // namespace

const std::vector<ExportName>& expectedExports() {
  static const std::vector<ExportName> names = {
#define XO_DIALOG_NAME(ordinal, function, arguments) \
  {ordinal, XO_DIALOG_EXPORT_NAME(function), arguments},
#define XO_PLAIN_NAME(ordinal, function, arguments) {ordinal, #function, arguments},
      XO_DRIVER_DIALOG_EXPORTS(XO_DIALOG_NAME) XO_DRIVER_PLAIN_EXPORTS(XO_PLAIN_NAME)
#undef XO_DIALOG_NAME
#undef XO_PLAIN_NAME
  };
  return names;
}

std::unique_ptr<DriverModule> DriverModule::open(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  // The object owns the module from here on, so its destructor unloads it on every later way out.
  std::unique_ptr<DriverModule> driver(new DriverModule(module));
  auto resolve = [&](const char* name, auto& pointer) {
    FARPROC found = GetProcAddress(module, name);
    if (found == nullptr) {
      driver->missing_.emplace_back(name);
      return;
    }
    // `pointer` is a reference to the member, and the cast needs the bare function pointer type.
    pointer = typed<std::remove_reference_t<decltype(pointer)>>(found);
  };
#define XO_RESOLVE_DIALOG(ordinal, function, arguments) \
  resolve(XO_DIALOG_EXPORT_NAME(function), driver->exports_.function);
#define XO_RESOLVE_PLAIN(ordinal, function, arguments) \
  resolve(#function, driver->exports_.function);
  XO_DRIVER_DIALOG_EXPORTS(XO_RESOLVE_DIALOG)
  XO_DRIVER_PLAIN_EXPORTS(XO_RESOLVE_PLAIN)
#undef XO_RESOLVE_DIALOG
#undef XO_RESOLVE_PLAIN
  return driver;
}

DriverModule::~DriverModule() {
  // Pointers copied out of exports() are dead after this.
  FreeLibrary(module_);
}

}  // namespace xo::host
