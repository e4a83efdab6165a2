// A small module for the stand-in's tests: it carries the resources of test_module.rc and,
// like a Windows DLL, learns its own handle when it is loaded.
#include <windows.h>

namespace {
HMODULE ownHandle = nullptr;
int attachCalls = 0;
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  ownHandle = instance;
  if (reason == DLL_PROCESS_ATTACH)
    ++attachCalls;
  return TRUE;
}

__attribute__((constructor)) static void onLoad() {
  DllMain(winapi_ModuleFromAddress(reinterpret_cast<const void*>(&onLoad)), DLL_PROCESS_ATTACH,
          nullptr);
}

extern "C" __attribute__((visibility("default"))) HMODULE testModuleOwnHandle() {
  return ownHandle;
}
extern "C" __attribute__((visibility("default"))) int testModuleAttachCalls() {
  return attachCalls;
}
