// Routes user32's DialogBoxParamA and MessageBoxA through the person switch of
// win32_person.h. Linked into every Win32 test program by xo_test(); the jumps are written at
// the start of the two functions before main runs and stay for the life of the program.
#include "win32_person.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace xo::test::win32 {
namespace {

std::atomic<Person*> current{nullptr};

std::vector<int> buttonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
      return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
      return {IDOK};
  }
}

int WINAPI messageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  Person* person = current.load();
  return person ? person->messageBox(owner, text, caption, type) : defaultButton(type);
}

// What DialogBoxParamA does (find the template, run the dialog from it), with nobody there
// refused as the stand-in refuses it.
INT_PTR WINAPI dialogBox(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  if (!current.load()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  HRSRC resource = FindResourceA(module, name, reinterpret_cast<LPCSTR>(RT_DIALOG));
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  auto* dialogTemplate = loaded ? static_cast<LPCDLGTEMPLATEA>(LockResource(loaded)) : nullptr;
  if (!dialogTemplate) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  return DialogBoxIndirectParamA(module, dialogTemplate, owner, proc, param);
}

// A jump from `function` of user32 to `to`. The original code is not needed again: the
// replacements do the whole work.
void jump(const char* function, const void* to) {
  auto* target = reinterpret_cast<uint8_t*>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), function)));
  if (!target)
    return;
  DWORD old = 0;
  if (!VirtualProtect(target, 5, PAGE_EXECUTE_READWRITE, &old))
    return;
  uint8_t code[5] = {0xE9};
  auto distance =
      static_cast<int32_t>(reinterpret_cast<intptr_t>(to) - reinterpret_cast<intptr_t>(target + 5));
  std::memcpy(code + 1, &distance, 4);
  std::memcpy(target, code, sizeof code);
  VirtualProtect(target, 5, old, &old);
  FlushInstructionCache(GetCurrentProcess(), target, 5);
}

[[maybe_unused]] const bool routed = [] {
  jump("MessageBoxA", reinterpret_cast<const void*>(&messageBox));
  jump("DialogBoxParamA", reinterpret_cast<const void*>(&dialogBox));
  return true;
}();

}  // namespace

Person* setPerson(Person* person) {
  return current.exchange(person);
}

int defaultButton(UINT type) {
  std::vector<int> buttons = buttonsOf(type);
  size_t n = (type & MB_DEFMASK) >> 8;
  return buttons[n < buttons.size() ? n : 0];
}

bool hasButton(UINT type, int button) {
  for (int b : buttonsOf(type))
    if (b == button)
      return true;
  return false;
}

}  // namespace xo::test::win32
