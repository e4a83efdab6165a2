// Resource services over the module's table compiled by rcc: string-table texts, and the raw
// resources (bitmaps, dialog templates, version block, string blocks) in their Windows form.
#include "internal.h"

#include <stdlib.h>
#include <string.h>

namespace {

// A resource name as FindResourceA accepts it: MAKEINTRESOURCE(id), "#123" or a name.
bool nameMatches(LPCSTR wanted, uint16_t id, const char* name) {
  // An entry that has a name does not match by number, whatever its id field holds. The
  // small-integer form must be tested first, since such a value is no address and reading
  // wanted[0] would crash.
  if (IS_INTRESOURCE(wanted))
    return !name && id == static_cast<uint16_t>(reinterpret_cast<UINT_PTR>(wanted));
  if (wanted[0] == '#')
    return !name && id == static_cast<uint16_t>(strtoul(wanted + 1, nullptr, 10));
  return name && winapi::equalsIgnoreCase(name, wanted);
}

}  // namespace

namespace winapi {

// Returns the first match as a pointer into the module's own table, so it is not to be freed and
// depends on the module staying loaded. A missing template gives nullptr without setting an error
// here.
const WinapiDialogResource* findDialogTemplate(HMODULE module, LPCSTR templateName) {
  const WinapiModuleResources* res = moduleResources(module);
  if (!res || !templateName)
    return nullptr;
  for (uint32_t i = 0; i < res->dialogCount; ++i) {
    const WinapiDialogResource& d = res->dialogs[i];
    if (nameMatches(templateName, d.id, d.name))
      return &d;
  }
  return nullptr;
}

}  // namespace winapi

extern "C" {

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  if (!buffer || size <= 0) {
    winapi::setLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Emptied before the lookups, so the failures below leave an empty string and not old contents.
  buffer[0] = '\0';
  const WinapiModuleResources* res = winapi::moduleResources(instance);
  if (!res) {
    winapi::setLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  // The table is sorted by id.
  uint32_t lo = 0, hi = res->stringCount;
  // Narrows to the first id not below the wanted one. For ids 3, 7, 9 and a wanted 7, mid 1 sets
  // hi to 1, then mid 0 sets lo to 1, and the loop ends at index 1.
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (res->strings[mid].id < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  // The end is tested first: an id above the last one leaves lo at stringCount, where there is no
  // entry to read.
  if (lo == res->stringCount || res->strings[lo].id != id) {
    winapi::setLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  const WinapiStringResource& s = res->strings[lo];
  return static_cast<int>(winapi::copyBounded(buffer, static_cast<size_t>(size), s.text, s.length));
}

// The handle returned is the address of the table entry itself, which LoadResource and
// SizeofResource cast back. Any other value passed to them would be read as an entry.
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  const WinapiModuleResources* res = winapi::moduleResources(module);
  if (!res || !name || !type) {
    winapi::setLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  bool typeFound = false;
  for (uint32_t i = 0; i < res->rawCount; ++i) {
    const WinapiRawResource& r = res->raw[i];
    if (!nameMatches(type, r.typeId, r.typeName))
      continue;
    // Remembered so that the error can tell a missing name within a known type from a type the
    // module lacks altogether.
    typeFound = true;
    if (nameMatches(name, r.id, r.name))
      return reinterpret_cast<HRSRC>(const_cast<WinapiRawResource*>(&r));
  }
  winapi::setLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

// Hands out the address of the data inside the module, without a copy, so there is nothing to
// free. The module argument is not needed, as the entry leads to its data.
HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
  if (!resource) {
    winapi::setLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return const_cast<unsigned char*>(reinterpret_cast<const WinapiRawResource*>(resource)->data);
}

// The handle from LoadResource is already the address of the bytes, so it is passed through, null
// included.
LPVOID WINAPI LockResource(HGLOBAL data) {
  return data;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
  if (!resource) {
    winapi::setLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return reinterpret_cast<const WinapiRawResource*>(resource)->size;
}

}  // extern "C"
