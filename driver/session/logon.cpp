/*
 * Logon and logoff: the automatic attempt with the host's credentials, the logon dialog
 * until the server accepts what the user typed, the session set-up, shared-connection mode,
 * and the logoff that undoes it. The server's side of each step is oracle/session.h's.
 */
#include "session/logon.h"

#include <cstring>

#include "interface/allocator.h"
#include "interface/dialog_procedure.h"
#include "interface/driver_api.h"
#include "interface/driver_state.h"
#include "interface/resource_text.h"
#include "oracle/oci_error.h"
#include "oracle/session.h"
#include "resources/resource_ids.h"

namespace xo {
namespace {

constexpr int SessionTextSize = 255;
constexpr const char* VersionMessage = "Database Server must be version 7.0 or later";
constexpr const char* ConnectTooLong =
    "The user ID, server and database name are too long for a logon (255 characters at most)";
constexpr const char* PasswordTooLong = "The password is too long (255 characters at most)";
constexpr const char* NoLogonRecord = "No logon information was passed";

// The logon dialog's buffers: the dialog procedure receives no pointer, so they are set just
// before the dialog opens and cleared when it has closed.
struct LogonDialogBuffers {
  char* serverName = nullptr;
  char* databaseName = nullptr;
  char* userId = nullptr;
  char* password = nullptr;
};
LogonDialogBuffers logonDialog;

void writeMessage(char* errorText, const char* message) noexcept {
  if (errorText != nullptr)
    copyBounded(errorText, MessageBufferSize, message);
}

// Shows the logon dialog over the record and the password copy; true on OK.
bool runLogonDialog(LogonInfo& info, char* passwordCopy) noexcept {
  logonDialog = {info.serverName, info.databaseName, info.userId, passwordCopy};
  INT_PTR result = DialogBoxParamA(activeResourceModule(), "SQL_SERVER_DLG", GetActiveWindow(),
                                   dialogProcedure<SQLServerDlgProc>(), 0);
  logonDialog = {};
  // 0 is Cancel; a dialog that cannot be created (-1) ends the logon as cancelled too, since
  // trying the same credentials again could never end.
  return result != 0 && result != -1;
}

// The session, an owned logon area, and the way out of every failed logon.
class PendingSession {
 public:
  explicit PendingSession(OraSession** out) noexcept : out_(out) { *out_ = nullptr; }
  ~PendingSession() {
    if (session_ != nullptr)
      *out_ = nullptr;
  }
  PendingSession(const PendingSession&) = delete;
  PendingSession& operator=(const PendingSession&) = delete;

  bool create() noexcept {
    session_ = makeUnique<OraSession>();
    if (session_ != nullptr)
      *out_ = session_.get();
    return session_ != nullptr;
  }
  OraSession& session() noexcept { return *session_; }
  // Closes the cursor and logs off before the session goes.
  void logOff() noexcept {
    (void)session_->cursor.close();  // the logoff follows whatever the close says
    logOffServer(session_->logon);
  }
  // Hands the session to the host.
  int32_t succeed() noexcept {
    *out_ = session_.release();
    return ResultOk;
  }

 private:
  OraSession** out_;
  UniquePtr<OraSession> session_;
};

int32_t logOnShared(OraSession** out, char* errorText) noexcept {
  DriverState& state = driverState();
  PendingSession pending(out);
  if (!pending.create())
    return ResultNoMemory;
  OraSession& session = pending.session();
  session.sharedMode = true;
  session.logon = state.sharedLogon;
  // Every statement needs the cursor open, so it opens on the shared area here.
  uint16_t code = session.cursor.open(state.sharedLogon);
  if (code != OraSuccess) {
    if (errorText != nullptr)
      oracleMessage(state.sharedLogon, code, errorText, MessageBufferSize);
    return ResultError;
  }
  ++state.sharedUseCount;
  return pending.succeed();
}

}  // namespace

int32_t logOn(LogonInfo* info, OraSession** out, char* password, uint16_t silent,
              char* errorText) noexcept {
  if (out == nullptr || info == nullptr) {
    if (out != nullptr)
      *out = nullptr;
    writeMessage(errorText, NoLogonRecord);
    return ResultError;
  }
  if (driverState().sharedLogon != nullptr)
    return logOnShared(out, errorText);

  char sessionSetting[SessionTextSize];
  loadResourceText(IDS_SESSION_DATE_FORMAT, sessionSetting, SessionTextSize);
  info->logonState1022 = 0;
  info->logonState1024 = 0;
  PendingSession pending(out);
  if (!pending.create())
    return ResultNoMemory;
  OraSession& session = pending.session();
  session.logon = static_cast<Lda_Def*>(allocateZeroed(sizeof(Lda_Def)));
  if (session.logon == nullptr)
    return ResultNoMemory;

  char connect[ConnectTextSize];
  char passwordCopy[PasswordSize] = {};
  bool loggedOn = false;
  if (silent != 0 || (password != nullptr && password[0] != '\0' && info->serverName[0] != '\0')) {
    if (!copyBounded(passwordCopy, PasswordSize, password)) {
      writeMessage(errorText, PasswordTooLong);
      return ResultError;
    }
    if (!buildConnectText(*info, connect, sizeof connect)) {
      writeMessage(errorText, ConnectTooLong);
      return ResultError;
    }
    loggedOn = attemptLogon(session, connect, passwordCopy) == OraSuccess;
    if (!loggedOn && silent != 0)
      return ResultLogonFailed;
  }
  while (!loggedOn) {
    if (!runLogonDialog(*info, passwordCopy))
      return ResultCancelled;
    if (!buildConnectText(*info, connect, sizeof connect)) {
      writeMessage(errorText, ConnectTooLong);
      return ResultError;
    }
    uint16_t code = attemptLogon(session, connect, passwordCopy);
    loggedOn = code == OraSuccess;
    if (!loggedOn) {
      char message[MessageBufferSize];
      oracleMessage(session.logon, code, message, sizeof message);
      writeMessage(errorText, message);
      MessageBoxA(nullptr, message, "Login Error", MB_OK);
      writeMessage(errorText, "");
    }
  }

  // Session set-up on the secondary area: the date format, then the server version.
  uint16_t code = setUpSession(session, sessionSetting);
  if (code != OraSuccess) {
    if (errorText != nullptr)
      oracleMessage(session.logon, code, errorText, MessageBufferSize);
    pending.logOff();
    return ResultError;
  }
  if (!readServerVersion(session)) {
    pending.logOff();
    writeMessage(errorText, VersionMessage);
    return ResultError;
  }

  if (password != nullptr)
    copyBounded(password, PasswordSize, passwordCopy);
  return pending.succeed();
}

void logOff(OraSession* session) noexcept {
  if (session == nullptr)
    return;
  (void)session->cursor.close();  // the logoff goes on whatever the close says
  DriverState& state = driverState();
  if (session->sharedMode) {
    if (state.sharedUseCount > 0)
      --state.sharedUseCount;
    if (state.sharedUseCount == 0)
      state.sharedLogon = nullptr;
  } else if (session->logon != nullptr) {
    logOffServer(session->logon);
    release(session->logon);
  }
  session->logon = nullptr;
  session->~OraSession();
  release(session);
}

}  // namespace xo

BOOL CALLBACK SQLServerDlgProc(HWND dialog, UINT message, UINT wParam, LONG) {
  xo::LogonDialogBuffers& b = xo::logonDialog;
  if (b.serverName == nullptr)
    return FALSE;  // not opened by a logon
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemTextA(dialog, IDC_LOGON_SERVER, b.serverName);
      SetDlgItemTextA(dialog, IDC_LOGON_DATABASE, b.databaseName);
      SetDlgItemTextA(dialog, IDC_LOGON_USER, b.userId);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          GetDlgItemTextA(dialog, IDC_LOGON_SERVER, b.serverName, 255);
          GetDlgItemTextA(dialog, IDC_LOGON_DATABASE, b.databaseName, 255);
          GetDlgItemTextA(dialog, IDC_LOGON_USER, b.userId, 255);
          GetDlgItemTextA(dialog, IDC_LOGON_PASSWORD, b.password, 255);
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return FALSE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}
