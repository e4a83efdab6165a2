/*
 * The session exports: logon (silent, with the host's credentials, or through the logon
 * dialog), logon on the host's shared logon area, and logoff.
 */
#include "interface/driver_api.h"
#include "interface/driver_state.h"
#include "interface/export_guard.h"
#include "interface/wait_cursor.h"
#include "oracle/session.h"
#include "session/logon.h"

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
