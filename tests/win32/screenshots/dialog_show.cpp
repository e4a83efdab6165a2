// Shows one dialog template of a module with sample values so that its look can be checked by
// eye: `xo_dialog_show MODULE TEMPLATE READY_FILE`. Once the dialog is on screen the program
// writes the dialog's screen rectangle ("x y width height") to READY_FILE; it closes the
// dialog when READY_FILE.done appears (the screenshot is taken in between) or after a minute.
// The dialog procedure here only fills in values; the driver's own procedures are not used,
// so the picture shows the template itself.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "resources/resource_ids.h"

namespace {

enum class Kind { Text, Check, ListLine, ListTabStop };

struct Sample {
  const char* dialog;
  Kind kind;
  int control;
  const char* text;
};

// Values a user might have entered; the parameter list shows name, tab, value.
const Sample samples[] = {
    {"SQL_SERVER_DLG", Kind::Text, IDC_LOGON_USER, "SCOTT"},
    {"SQL_SERVER_DLG", Kind::Text, IDC_LOGON_PASSWORD, "tiger"},
    {"SQL_SERVER_DLG", Kind::Text, IDC_LOGON_SERVER, "demo"},
    {"FETCH_OPTIONS_DLG", Kind::Check, IDC_OPTIONS_TABLES, nullptr},
    {"FETCH_OPTIONS_DLG", Kind::Check, IDC_OPTIONS_VIEWS, nullptr},
    {"FETCH_OPTIONS_DLG", Kind::Check, IDC_OPTIONS_SYNONYMS, nullptr},
    {"FETCH_OPTIONS_DLG", Kind::Check, IDC_OPTIONS_PROCEDURES, nullptr},
    {"FETCH_OPTIONS_DLG", Kind::Text, IDC_OPTIONS_TABLE_NAME, "EMP%"},
    {"FETCH_OPTIONS_DLG", Kind::Text, IDC_OPTIONS_CREATOR, "SCOTT"},
    {"FETCH_OPTIONS_DLG", Kind::Check, IDC_OPTIONS_COUNT_FIRST, nullptr},
    {"FETCH_OPTIONS_DLG", Kind::Text, IDC_OPTIONS_THRESHOLD, "100"},
    {"SP_INPUTS_DLG", Kind::ListTabStop, IDC_PARAMS_LIST, "120"},
    {"SP_INPUTS_DLG", Kind::ListLine, IDC_PARAMS_LIST, "P_DEPTNO\t20"},
    {"SP_INPUTS_DLG", Kind::ListLine, IDC_PARAMS_LIST, "P_JOB\tCLERK"},
    {"SP_INPUTS_DLG", Kind::ListLine, IDC_PARAMS_LIST, "P_HIREDATE\t1981/01/01 00:00:00"},
    {"SP_INPUTS_DLG", Kind::ListLine, IDC_PARAMS_LIST, "P_MIN_SALARY\t1500.00"},
    {"SP_INPUTS_DLG", Kind::Text, IDC_PARAMS_VALUE, "20"},
};

const char* shownTemplate = "";
char readyFile[MAX_PATH] = {};
char doneFile[MAX_PATH] = {};
int ticks = 0;

void fillSamples(HWND dialog) {
  for (const Sample& s : samples) {
    if (std::strcmp(s.dialog, shownTemplate) != 0)
      continue;
    HWND control = GetDlgItem(dialog, s.control);
    switch (s.kind) {
      case Kind::Text:
        SetWindowTextA(control, s.text);
        break;
      case Kind::Check:
        SendMessageA(control, BM_SETCHECK, BST_CHECKED, 0);
        break;
      case Kind::ListTabStop: {
        INT stop = 120;
        SendMessageA(control, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
        break;
      }
      case Kind::ListLine:
        SendMessageA(control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.text));
        SendMessageA(control, LB_SETCURSEL, 0, 0);
        break;
    }
  }
}

bool fileExists(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

INT_PTR CALLBACK showProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      fillSamples(dialog);
      SetTimer(dialog, 1, 100, nullptr);
      return TRUE;
    case WM_TIMER:
      ++ticks;
      if (ticks == 5) {  // drawn by now
        RECT r{};
        GetWindowRect(dialog, &r);
        char tmp[MAX_PATH + 8];
        std::snprintf(tmp, sizeof tmp, "%s.tmp", readyFile);
        if (FILE* f = std::fopen(tmp, "w")) {
          std::fprintf(f, "%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
          std::fclose(f);
          MoveFileA(tmp, readyFile);
        }
      }
      if ((ticks > 5 && fileExists(doneFile)) || ticks > 600)
        EndDialog(dialog, ticks > 600 ? 2 : 1);
      return TRUE;
    case WM_COMMAND:
      return TRUE;  // the buttons do nothing: only the script closes the dialog
    default:
      return FALSE;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: xo_dialog_show MODULE TEMPLATE READY_FILE\n");
    return 2;
  }
  shownTemplate = argv[2];
  std::snprintf(readyFile, sizeof readyFile, "%s", argv[3]);
  std::snprintf(doneFile, sizeof doneFile, "%s.done", argv[3]);
  HMODULE module = LoadLibraryA(argv[1]);
  if (!module) {
    std::fprintf(stderr, "cannot load %s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  INT_PTR result = DialogBoxParamA(module, shownTemplate, nullptr, showProc, 0);
  if (result == -1) {
    std::fprintf(stderr, "cannot show %s from %s (error %lu)\n", shownTemplate, argv[1],
                 GetLastError());
    return 1;
  }
  FreeLibrary(module);
  if (result == 2) {
    std::fprintf(stderr, "nobody took the screenshot of %s\n", shownTemplate);
    return 1;
  }
  return 0;
}
