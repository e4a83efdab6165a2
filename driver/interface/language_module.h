/*
 * The language module: a resource library beside the driver, named after the Windows language
 * setting, that replaces the driver's own texts, dialogs and bitmaps. Resolving finds, checks
 * and loads it (or settles on the driver's own module); releasing unloads it again when the
 * caller is the entry point that loaded it.
 */
#ifndef XO_DRIVER_INTERFACE_LANGUAGE_MODULE_H
#define XO_DRIVER_INTERFACE_LANGUAGE_MODULE_H

#include <windows.h>

#include <cstddef>

#include "interface/driver_state.h"

namespace xo {

// Base name of a language module; the first two characters of the language setting and
// ".dll" follow it.
constexpr const char* LanguageModuleBaseName = "Q4R8N2";

// Returns the module to use as the resource module (never null when ownModule is set) and
// records a loaded language module with `caller` as its owner. Does not store the answer in
// resourceModule; the caller does.
HMODULE resolveResourceModule(LanguageOwner caller) noexcept;

// Unloads the language module when it is loaded and `caller` owns it; resourceModule then
// goes back to none. Otherwise nothing changes.
void releaseLanguageModule(LanguageOwner caller) noexcept;

// The path of the language module for `setting` beside the module at `ownPath`: drive and
// directory of ownPath, the base name, the first two characters of setting, ".dll". False
// when the result would not fit in `size` bytes (then nothing should be loaded).
bool languageModulePath(const char* ownPath, const char* setting, char* path,
                        std::size_t size) noexcept;

}  // namespace xo

#endif
