/*
 * The options dialog and its dialog procedure. The procedure receives no pointer to the
 * record, so the dialog works on a driver-wide working copy of the nine editable fields;
 * one options dialog is open at a time.
 */
#include "catalogue/fetch_options_dialog.h"

#include <cstdio>
#include <cstring>

#include "interface/dialog_procedure.h"
#include "interface/driver_api.h"
#include "interface/resource_text.h"
#include "oracle/oci_error.h"
#include "resources/resource_ids.h"

namespace xo {
namespace {

// Lets the user edit the fetch options in a modal dialog. showFetchOptionsDialog copies the record
// into the shared workingCopy, runs the dialog, and copies the values back unless the dialog ended
// with 0. FetchOptionsDlgProc fills the controls from that copy when the dialog starts and reads
// them back only on OK. Because the copy is shared, it must be filled before the dialog opens and
// a second dialog must not run meanwhile.
constexpr int PatternSize = 128;  // 127 characters and the terminator
constexpr int ThresholdTextSize = 16;

// The pattern arrays take their size from FetchOptions, which lets copyPattern bind to both sides.
// proceduresAvailable only travels inwards and is never copied back to the record.
struct OptionsWorkingCopy {
  int16_t tables;
  int16_t views;
  int16_t systemTables;
  int16_t synonyms;
  int16_t procedures;
  char tableNamePattern[sizeof FetchOptions::tableNamePattern];
  char creatorPattern[sizeof FetchOptions::creatorPattern];
  int16_t countFirst;
  int16_t warnThreshold;
  bool proceduresAvailable;
};
OptionsWorkingCopy workingCopy;

void copyPattern(char (&target)[129], const char (&source)[129]) noexcept {
  copyBounded(target, sizeof target, source);
}

// Signed decimal text to the 16 bits the record keeps; text that is not a number gives 0.
int16_t thresholdFromText(const char* text) noexcept {
  // Only the low 16 bits survive, so 70000 becomes 4464 (70000 - 65536). The unsigned steps make
  // the narrowing explicit.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(parseDecimal(text))));
}

}  // namespace

int32_t showFetchOptionsDialog(FetchOptions& options, bool proceduresAvailable) noexcept {
  OptionsWorkingCopy& w = workingCopy;
  w.tables = options.tables;
  w.views = options.views;
  w.systemTables = options.systemTables;
  w.synonyms = options.synonyms;
  w.procedures = options.procedures;
  copyPattern(w.tableNamePattern, options.tableNamePattern);
  copyPattern(w.creatorPattern, options.creatorPattern);
  w.countFirst = options.countFirst;
  w.warnThreshold = options.warnThreshold;
  w.proceduresAvailable = proceduresAvailable;
  // The call returns only after EndDialog, or at once when creation fails, so the working copy is
  // final when the result is tested.
  INT_PTR result = DialogBoxParamA(activeResourceModule(), "FETCH_OPTIONS_DLG", GetActiveWindow(),
                                   dialogProcedure<FetchOptionsDlgProc>(), 0);
  if (result == 0)
    return ResultCancelled;
  // A dialog that could not be created counts as OK: the record gets its own values back.
  options.tables = w.tables;
  options.views = w.views;
  options.systemTables = w.systemTables;
  options.synonyms = w.synonyms;
  options.procedures = w.procedures;
  copyPattern(options.tableNamePattern, w.tableNamePattern);
  copyPattern(options.creatorPattern, w.creatorPattern);
  options.countFirst = w.countFirst;
  options.warnThreshold = w.warnThreshold;
  return ResultOk;
}

}  // namespace xo

// Works on workingCopy alone and never sees the caller's record. The value given to EndDialog
// becomes the result that showFetchOptionsDialog tests.
BOOL CALLBACK FetchOptionsDlgProc(HWND dialog, UINT message, UINT wParam, LONG) {
  xo::OptionsWorkingCopy& w = xo::workingCopy;
  auto checked = [dialog](int id) -> int16_t {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0;
  };
  switch (message) {
    case WM_INITDIALOG: {
      CheckDlgButton(dialog, IDC_OPTIONS_TABLES, w.tables ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dialog, IDC_OPTIONS_VIEWS, w.views ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dialog, IDC_OPTIONS_SYSTEM_TABLES,
                     w.systemTables ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dialog, IDC_OPTIONS_SYNONYMS, w.synonyms ? BST_CHECKED : BST_UNCHECKED);
      HWND procedures = GetDlgItem(dialog, IDC_OPTIONS_PROCEDURES);
      EnableWindow(procedures, w.proceduresAvailable ? TRUE : FALSE);
      // Without procedure support the box is both disabled and cleared, so pressing OK stores 0
      // for procedures even if the record had it set.
      CheckDlgButton(dialog, IDC_OPTIONS_PROCEDURES,
                     w.proceduresAvailable && w.procedures ? BST_CHECKED : BST_UNCHECKED);
      SetDlgItemTextA(dialog, IDC_OPTIONS_CREATOR, w.creatorPattern);
      SetDlgItemTextA(dialog, IDC_OPTIONS_TABLE_NAME, w.tableNamePattern);
      CheckDlgButton(dialog, IDC_OPTIONS_COUNT_FIRST, w.countFirst ? BST_CHECKED : BST_UNCHECKED);
      // The longest 16-bit value, -32768, takes 7 bytes with its terminator.
      char threshold[xo::ThresholdTextSize];
      std::snprintf(threshold, sizeof threshold, "%d", static_cast<int>(w.warnThreshold));
      SetDlgItemTextA(dialog, IDC_OPTIONS_THRESHOLD, threshold);
      // TRUE lets Windows give the focus to the first control.
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          w.tables = checked(IDC_OPTIONS_TABLES);
          w.views = checked(IDC_OPTIONS_VIEWS);
          w.systemTables = checked(IDC_OPTIONS_SYSTEM_TABLES);
          w.synonyms = checked(IDC_OPTIONS_SYNONYMS);
          w.procedures = checked(IDC_OPTIONS_PROCEDURES);
          w.countFirst = checked(IDC_OPTIONS_COUNT_FIRST);
          // The count includes the terminator, so a longer entry is cut to 127 characters.
          GetDlgItemTextA(dialog, IDC_OPTIONS_CREATOR, w.creatorPattern, xo::PatternSize);
          GetDlgItemTextA(dialog, IDC_OPTIONS_TABLE_NAME, w.tableNamePattern, xo::PatternSize);
          // Starts zeroed so that an unread control leaves empty text, not stack contents, for the
          // number parser.
          char threshold[xo::ThresholdTextSize] = {};
          GetDlgItemTextA(dialog, IDC_OPTIONS_THRESHOLD, threshold, sizeof threshold);
          w.warnThreshold = xo::thresholdFromText(threshold);
          // Ends with a nonzero result, so the values just stored are copied into the record; this
          // must follow the last read.
          EndDialog(dialog, 1);
          return TRUE;
        }
        case IDCANCEL:
          // No control is read here, and the 0 makes the caller skip the copy back.
          EndDialog(dialog, 0);
          return FALSE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}
