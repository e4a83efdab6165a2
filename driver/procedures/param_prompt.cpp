/*
 * The parameter prompt: its dialog and the dialog procedure.
 *
 * The dialog state is driver-wide: only one prompt is open at a time, modally, inside the
 * host's call. A value typed into the edit box and not applied with Update is dropped when
 * another line is selected: the edit box then shows that line's value.
 */
#include "procedures/param_prompt.h"

#include <cstdio>
#include <cstring>

#include "interface/dialog_procedure.h"
#include "interface/resource_text.h"
#include "handle/param_list.h"
#include "resources/resource_ids.h"

namespace xo {
namespace {

constexpr const char* MessageCaption = "Quillon Reports";

struct PromptState {
  ParamList* list;
  char line[PromptLineSize];
  int16_t typed;      // the edit box holds text the user typed and has not applied
  bool editHasFocus;  // EN_CHANGE counts as typing only while the edit box has the focus
};

PromptState prompt;

LRESULT toList(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  return SendDlgItemMessageA(dialog, IDC_PARAMS_LIST, message, wParam, lParam);
}

void enableUpdate(HWND dialog, bool enable) noexcept {
  EnableWindow(GetDlgItem(dialog, IDC_PARAMS_UPDATE), enable ? TRUE : FALSE);
}

// Reads line `index` into prompt.line; false when there is no such line or it would not fit.
bool readLine(HWND dialog, LRESULT index) noexcept {
  prompt.line[0] = '\0';
  if (index < 0)
    return false;
  LRESULT length = toList(dialog, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0 || length >= static_cast<LRESULT>(PromptLineSize))
    return false;
  if (toList(dialog, LB_GETTEXT, static_cast<WPARAM>(index),
             reinterpret_cast<LPARAM>(prompt.line)) < 0) {
    prompt.line[0] = '\0';
    return false;
  }
  prompt.line[PromptLineSize - 1] = '\0';
  return true;
}

// The value part of the line just read, or null when the line has no tab.
char* valuePart() noexcept {
  char* tab = std::strchr(prompt.line, '\t');
  return tab != nullptr ? tab + 1 : nullptr;
}

// Writes the list line of a parameter: its name cut to 25 characters (a tab in a name would
// split the line in the wrong place, so it shows as a blank), a tab, its text form.
void composeLine(const ProcParameter& parameter, char* line) noexcept {
  std::size_t length = 0;
  const char* name = parameter.name;
  for (; name != nullptr && name[length] != '\0' && length < PromptNameWidth; ++length) {
    line[length] = name[length] == '\t' ? ' ' : name[length];
  }
  line[length++] = '\t';
  valueText(parameter, line + length, ParamTextMax + 1);
}

void initialise(HWND dialog, ParamList* list) noexcept {
  prompt.list = list;
  prompt.typed = 0;
  prompt.editHasFocus = false;
  INT tabStop = PromptTabStop;
  toList(dialog, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
  enableUpdate(dialog, false);
  uint32_t count = list != nullptr ? list->count : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const ProcParameter* parameter = list->items[i];
    if (parameter == nullptr)
      continue;
    composeLine(*parameter, prompt.line);
    toList(dialog, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(prompt.line));
  }
  toList(dialog, LB_SETCURSEL, 0, 0);
  SetFocus(GetDlgItem(dialog, IDOK));
}

void showSelectedValue(HWND dialog) noexcept {
  if (!readLine(dialog, toList(dialog, LB_GETCURSEL, 0, 0)))
    return;
  const char* value = valuePart();
  if (value != nullptr)
    SetDlgItemTextA(dialog, IDC_PARAMS_VALUE, value);
}

void applyUpdate(HWND dialog) noexcept {
  prompt.typed = 0;
  LRESULT selected = toList(dialog, LB_GETCURSEL, 0, 0);
  if (readLine(dialog, selected)) {
    char* value = valuePart();
    if (value != nullptr) {
      std::size_t room = PromptLineSize - static_cast<std::size_t>(value - prompt.line);
      if (room > ParamTextMax + 1)
        room = ParamTextMax + 1;
      GetDlgItemTextA(dialog, IDC_PARAMS_VALUE, value, static_cast<int>(room));
      prompt.line[PromptLineSize - 1] = '\0';
      toList(dialog, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
      toList(dialog, LB_INSERTSTRING, static_cast<WPARAM>(selected),
             reinterpret_cast<LPARAM>(prompt.line));
      toList(dialog, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    }
  }
  SetFocus(GetDlgItem(dialog, IDC_PARAMS_LIST));
  enableUpdate(dialog, false);
}

// Converts every line into its parameter; on the first that does not convert, tells the user
// which and selects it.
void confirm(HWND dialog) noexcept {
  uint32_t count = prompt.list != nullptr ? prompt.list->count : 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!readLine(dialog, static_cast<LRESULT>(i)) || prompt.line[0] == '\0')
      continue;
    const char* value = valuePart();
    ProcParameter* parameter = prompt.list->items[i];
    if (value == nullptr || parameter == nullptr || !setFromText(*parameter, value)) {
      if (parameter != nullptr && takeFailed(*parameter) != 0) {
        EndDialog(dialog, ParameterDialogNoMemory);
        return;
      }
      char message[64];
      std::snprintf(message, sizeof message, "Parameter Number %d is invalid.",
                    static_cast<int>(i + 1));
      MessageBoxA(GetActiveWindow(), message, MessageCaption, MB_ICONEXCLAMATION | MB_OK);
      toList(dialog, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return;
    }
  }
  EndDialog(dialog, 1);
}

}  // namespace

INT_PTR CALLBACK parameterDialogProc(HWND dialog, UINT message, WPARAM wParam,
                                     LPARAM lParam) noexcept {
  if (message == WM_INITDIALOG) {
    initialise(dialog, reinterpret_cast<ParamList*>(lParam));
    return FALSE;  // the focus is set
  }
  if (message != WM_COMMAND)
    return FALSE;
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  switch (id) {
    case IDC_PARAMS_LIST:
      if (code == LBN_SELCHANGE) {
        prompt.typed = 0;
        showSelectedValue(dialog);
      }
      return FALSE;
    case IDC_PARAMS_VALUE:
      if (code == EN_SETFOCUS) {
        // The text is shown before the flag is set, so showing it is not typing.
        showSelectedValue(dialog);
        prompt.editHasFocus = true;
        enableUpdate(dialog, false);
      } else if (code == EN_KILLFOCUS) {
        prompt.editHasFocus = false;
      } else if (code == EN_CHANGE && prompt.editHasFocus) {
        bool hasText = GetWindowTextLengthA(GetDlgItem(dialog, IDC_PARAMS_VALUE)) > 0;
        prompt.typed = hasText ? 1 : 0;
        enableUpdate(dialog, hasText);
      }
      return FALSE;
    case IDC_PARAMS_UPDATE:
      if (code == BN_CLICKED)
        applyUpdate(dialog);
      return FALSE;
    case IDOK:
      if (code != BN_CLICKED)
        return FALSE;
      confirm(dialog);
      return TRUE;
    case IDCANCEL:
      if (code == BN_CLICKED)
        EndDialog(dialog, 0);
      return FALSE;
    default:
      return FALSE;
  }
}

INT_PTR showParameterDialog(ParamList& list) noexcept {
  INT_PTR result = DialogBoxParamA(activeResourceModule(), "SP_INPUTS_DLG", GetActiveWindow(),
                                   parameterDialogProc, reinterpret_cast<LPARAM>(&list));
  prompt.list = nullptr;
  return result;
}

}  // namespace xo

BOOL CALLBACK FetchInputDlgProc(HWND dialog, UINT message, UINT wParam, LONG lParam) {
  LPARAM parameter = static_cast<LPARAM>(lParam);
  // Where a pointer is wider than LONG the list's address arrives through the adapter that
  // opened the dialog (interface/dialog_procedure.h).
  if (message == WM_INITDIALOG && sizeof(LPARAM) > sizeof(LONG)) {
    parameter = xo::dialogCreationParameter();
  }
  return xo::parameterDialogProc(dialog, message, static_cast<WPARAM>(wParam), parameter) != 0
             ? TRUE
             : FALSE;
}
