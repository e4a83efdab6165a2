// A small module with the driver's kinds of exports (plain stdcall names, a dialog procedure
// under its decorated name, resources from a script), built the way the driver is. It proves
// the Win32 pipeline (toolchain, .def exports, windres, Wine, Xvfb) before the driver exists,
// and gives the module checker something whose faults are known.
#include <windows.h>

#include <cstdint>

BOOL CALLBACK ProbeDlgProc(HWND dialog, UINT message, UINT wParam, LONG /*lParam*/) {
  if (message == WM_INITDIALOG) {
    SetDlgItemTextA(dialog, 101, "probe");
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    char text[64] = {};
    GetDlgItemTextA(dialog, 101, text, sizeof text);
    // OK hands back the length of the edit text, so a test sees what was typed.
    EndDialog(dialog, LOWORD(wParam) == IDOK ? static_cast<INT_PTR>(100 + lstrlenA(text)) : 0);
    return TRUE;
  }
  return FALSE;
}

extern "C" int32_t __stdcall ProbeAdd(int32_t a, int32_t b, int32_t c) {
  return a + b + c;
}

extern "C" int32_t __stdcall ProbeNone(void) {
  return 7;
}

#ifdef PROBE_WITH_CDECL
// A function with the caller-pops convention: the checker must refuse it as an export.
extern "C" int32_t __cdecl ProbeCdecl(int32_t a, int32_t b) {
  return a - b;
}
#endif
