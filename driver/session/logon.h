/*
 * Logon and logoff of a session as the exports do them: the automatic attempt, the logon
 * dialog, shared-connection mode, and the logoff that undoes exactly what the logon did.
 */
#ifndef XO_DRIVER_SESSION_LOGON_H
#define XO_DRIVER_SESSION_LOGON_H

#include <cstdint>

struct LogonInfo;
struct OraSession;

namespace xo {

// SQLLogOnSQLServerVer16: a session through `out` on ResultOk; the result codes of the export
// otherwise, with a message in errorText (255 bytes) where one is due.
int32_t logOn(LogonInfo* info, OraSession** out, char* password, uint16_t silent,
              char* errorText) noexcept;

// Closes the session's cursor, logs off (or gives back the shared area) and releases it.
void logOff(OraSession* session) noexcept;

}  // namespace xo

#endif
