/*
 * Opening the driver's dialogs with its exported dialog procedures.
 *
 * The exported procedures keep the host interface's signature, BOOL (HWND, UINT, UINT, LONG),
 * while DialogBoxParamA takes a DLGPROC, INT_PTR (HWND, UINT, WPARAM, LPARAM). On Win32 both
 * are the same four 32-bit slots; natively WPARAM and LPARAM are 64 bits, so calling the
 * procedure through a cast pointer would be undefined and would cut a creation parameter
 * that is a pointer. dialogProcedure<P>() is a DLGPROC that forwards to P with the word
 * parameters narrowed, and keeps the full creation parameter of WM_INITDIALOG, which the
 * procedure reads with dialogCreationParameter() instead of its LONG argument.
 */
#ifndef XO_DRIVER_INTERFACE_DIALOG_PROCEDURE_H
#define XO_DRIVER_INTERFACE_DIALOG_PROCEDURE_H

#include <windows.h>

namespace xo {

using ExportedDialogProcedure = BOOL(CALLBACK*)(HWND, UINT, UINT, LONG);

namespace detail {
inline LPARAM& creationParameter() noexcept {
  static LPARAM parameter = 0;
  return parameter;
}

template <ExportedDialogProcedure Procedure>
INT_PTR CALLBACK forwardDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG)
    creationParameter() = lParam;
  return Procedure(dialog, message, static_cast<UINT>(wParam), static_cast<LONG>(lParam)) ? TRUE
                                                                                          : FALSE;
}
}  // namespace detail

// The DLGPROC to pass to DialogBoxParamA for an exported procedure.
template <ExportedDialogProcedure Procedure>
DLGPROC dialogProcedure() noexcept {
  return &detail::forwardDialogMessage<Procedure>;
}

// The creation parameter of the last dialog opened through dialogProcedure(), as passed to
// DialogBoxParamA (one dialog is open at a time).
inline LPARAM dialogCreationParameter() noexcept {
  return detail::creationParameter();
}

}  // namespace xo

#endif
