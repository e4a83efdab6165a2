/*
 * Texts from the active resource module's string table, and the decimal conversion the
 * driver applies to the numbers kept there (the join count and codes, the string limit).
 */
#ifndef XO_DRIVER_INTERFACE_RESOURCE_TEXT_H
#define XO_DRIVER_INTERFACE_RESOURCE_TEXT_H

#include <windows.h>

#include <cstdint>

namespace xo {

// The module texts and dialogs come from: the resolved resource module, or the driver's own
// module while none is resolved (an export asked before start-up).
HMODULE activeResourceModule() noexcept;

// Loads text `id` of the active resource module into buffer (size bytes, size >= 1), cut to
// the buffer and always terminated. A text the module lacks gives an empty buffer.
// Returns the number of characters copied.
int loadResourceText(unsigned id, char* buffer, int size) noexcept;

// Decimal text to a number, as C's strtol does in the "C" locale: leading blanks (space,
// tab, line breaks), an optional sign, then digits up to the first other character; no digits
// give 0. Values beyond the 32-bit range are clamped. Independent of the process locale.
int32_t parseDecimal(const char* text) noexcept;

}  // namespace xo

#endif
