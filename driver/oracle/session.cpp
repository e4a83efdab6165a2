/*
 * Logon and logoff: the automatic attempt with the host's credentials, the logon dialog
 * until the server accepts what the user typed, the session set-up on the cursor (the date
 * format every DATE fetched as text relies on, and the server version that decides whether
 * stored procedures are offered), shared-connection mode, and the logoff that undoes it.
 */
#include "oracle/session.h"

#include <cstring>

#include "interface/allocator.h"
#include "interface/dialog_procedure.h"
#include "interface/driver_api.h"
#include "interface/driver_state.h"
#include "interface/export_guard.h"
#include "interface/resource_text.h"
#include "interface/wait_cursor.h"
#include "oracle/oci_error.h"
#include "resources/resource_ids.h"

OraSession::~OraSession() {
  cursor.releaseBuffers();
  if (!sharedMode)
    xo::release(logon);
  logon = nullptr;
}

namespace xo {
namespace {

constexpr std::size_t FieldSize = 255;  // each text field of LogonInfo
constexpr int SessionTextSize = 255;
constexpr const char* VersionQuery =
    "select version from product_component_version where product like 'Ora%'";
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

std::size_t fieldLength(const char* field) noexcept {
  const void* end = std::memchr(field, '\0', FieldSize);
  return end == nullptr ? FieldSize
                        : static_cast<std::size_t>(static_cast<const char*>(end) - field);
}

void writeMessage(char* errorText, const char* message) noexcept {
  if (errorText != nullptr)
    copyBounded(errorText, MessageBufferSize, message);
}

text* oraText(char* s) noexcept {
  return reinterpret_cast<text*>(s);
}
text* oraText(const char* s) noexcept {
  return reinterpret_cast<text*>(const_cast<char*>(s));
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
    (void)ociCall(*session_->logon,
                  ologof(session_->logon));  // nothing to do when the server refuses the logoff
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

// One logon attempt with the record and the password copy: 0 or Oracle's code.
uint16_t attempt(OraSession& session, const char* connect, char* passwordCopy) noexcept {
  return ociCall(*session.logon, orlon(session.logon, session.hostDataArea, oraText(connect), -1,
                                       oraText(passwordCopy), -1, 0));
}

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
    loggedOn = attempt(session, connect, passwordCopy) == OraSuccess;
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
    uint16_t code = attempt(session, connect, passwordCopy);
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
  OraCursor& cursor = session.cursor;
  uint16_t code = cursor.open(session.logon);
  Cda_Def& area = cursor.secondaryArea();
  if (code == OraSuccess) {
    code = ociCall(area, oparse(&area, oraText(sessionSetting), -1,
                                static_cast<sword>(ParseMode::Deferred), Version7Behaviour));
    if (code == OraSuccess)
      code = ociCall(area, oexec(&area));
  }
  if (code != OraSuccess) {
    if (errorText != nullptr)
      oracleMessage(session.logon, code, errorText, MessageBufferSize);
    pending.logOff();
    return ResultError;
  }

  char version[255] = {};
  sb2 indicator = 0;
  ub2 versionLength = 0;
  ub2 versionCode = 0;
  code = ociCall(area, oparse(&area, oraText(VersionQuery), -1,
                              static_cast<sword>(ParseMode::Deferred), Version7Behaviour));
  if (code == OraSuccess) {
    code = ociCall(
        area, odefin(&area, 1, reinterpret_cast<ub1*>(version), sizeof version, OCI7_EXT_STRING, -1,
                     &indicator, nullptr, -1, -1, &versionLength, &versionCode));
  }
  if (code == OraSuccess)
    code = ociCall(area, oexec(&area));
  if (code != OraSuccess) {
    pending.logOff();
    writeMessage(errorText, VersionMessage);
    return ResultError;
  }
  // A version query without a row (or with a NULL version) says nothing of procedures, so
  // they are not offered.
  bool haveVersion = ociCall(area, ofetch(&area)) == OraSuccess && versionCode == 0;
  version[sizeof version - 1] = '\0';
  cursor.setProceduresAvailable(haveVersion && versionHasProcedures(version));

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
    (void)ociCall(*session->logon,
                  ologof(session->logon));  // nothing more to do when the server refuses
    release(session->logon);
  }
  session->logon = nullptr;
  session->~OraSession();
  release(session);
}

}  // namespace

bool buildConnectText(const LogonInfo& info, char* buffer, std::size_t size) noexcept {
  buffer[0] = '\0';
  std::size_t user = fieldLength(info.userId);
  std::size_t server = fieldLength(info.serverName);
  std::size_t database = fieldLength(info.databaseName);
  if (user == FieldSize || server == FieldSize || database == FieldSize)
    return false;
  std::size_t length = user;
  if (server > 0 || database > 0)
    length += 1 + server;
  if (database > 0)
    length += (server > 0 ? 1 : 0) + database;
  if (length >= size)
    return false;
  char* p = buffer;
  std::memcpy(p, info.userId, user);
  p += user;
  if (server > 0 || database > 0) {
    *p++ = '@';
    std::memcpy(p, info.serverName, server);
    p += server;
  }
  if (database > 0) {
    if (server > 0)
      *p++ = ':';
    std::memcpy(p, info.databaseName, database);
    p += database;
  }
  *p = '\0';
  return true;
}

bool versionHasProcedures(const char* version) noexcept {
  // 7.0 and 7.1 (and anything older) run no stored procedures for us.
  if (version[0] == '\0')
    return false;
  bool oldMajor = version[0] <= '7';
  bool oldMinor = version[1] != '\0' && (version[2] == '0' || version[2] == '1');
  return !(oldMajor && oldMinor);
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

extern "C" {

int32_t XO_EXPORT_CALL SQLLogOnSQLServerVer16(LogonInfo* logon, OraSession** session,
                                              char* password, uint16_t silent, char* errorText) {
  xo::WaitCursor wait;
  return xo::guardExport([&] { return xo::logOn(logon, session, password, silent, errorText); });
}

int32_t XO_EXPORT_CALL SQLLogOnSQLServerWithPrivateInfo(void*, void*, Lda_Def* logonArea, void*) {
  xo::driverState().sharedLogon = logonArea;
  return logonArea != nullptr ? ResultOk : ResultLogonFailed;
}

int32_t XO_EXPORT_CALL SQLLogOffSQLServer(OraSession* session, void*) {
  return xo::guardExport([&] {
    xo::logOff(session);
    return ResultOk;
  });
}

}  // extern "C"
