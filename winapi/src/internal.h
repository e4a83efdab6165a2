// Shared pieces of the stand-in: the module registry and the thread's last error.
#pragma once

#include <windows.h>
#include <winapi_resources.h>

#include <string>

namespace winapi {

void setLastError(DWORD error);

// The module a handle stands for: NULL is the main program. Unknown handles give nullptr
// and set ERROR_INVALID_HANDLE.
struct Module;
Module* findModule(HMODULE handle);
// The resource table of a module (its own, never a dependency's), or nullptr.
const WinapiModuleResources* moduleResources(HMODULE handle);

const WinapiDialogResource* findDialogTemplate(HMODULE module, LPCSTR templateName);

// A dialog up, or else the host window.
HWND activeWindow();
void recordProblem(const std::string& problem);

// Case-insensitive comparison of ASCII names, as Windows compares resource and class names.
bool equalsIgnoreCase(const char* a, const char* b);

// Copies at most size - 1 characters and terminates; returns the characters copied.
size_t copyBounded(char* out, size_t size, const char* text, size_t length);

}  // namespace winapi
