/*
 * The parameter prompt: the modal dialog "SP_INPUTS_DLG" in which the user gives a value to
 * each parameter of a stored procedure. The list box holds one line per parameter (the name
 * cut to 25 characters, a tab, the value's text form); the values go back into the
 * parameters only when OK converts every line. The host reaches it through
 * SQLPromptForTableParams; describing a procedure opens it on the handle's own list.
 */
#ifndef XO_DRIVER_PROCEDURES_PARAM_PROMPT_H
#define XO_DRIVER_PROCEDURES_PARAM_PROMPT_H

#include <windows.h>

#include <cstddef>

#include "interface/driver_api.h"

namespace xo {

// A list line: a 25-character name part, the tab, a value of up to 254 characters and the
// terminator fit with room to spare.
constexpr std::size_t PromptLineSize = 284;
constexpr std::size_t PromptNameWidth = 25;
constexpr int PromptTabStop = 120;

// Shows the dialog over the active window with `list` to edit. Answers 1 when OK converted
// every value, 0 for Cancel, -1 when the dialog could not be shown.
INT_PTR showParameterDialog(ParamList& list) noexcept;

// The dialog procedure, with the platform's parameter widths; the exported FetchInputDlgProc
// forwards to it.
INT_PTR CALLBACK parameterDialogProc(HWND dialog, UINT message, WPARAM wParam,
                                     LPARAM lParam) noexcept;

}  // namespace xo

#endif
