/*
 * OraSession: the driver's side of one Oracle connection, from logon to logoff. It owns the
 * logon data area (unless it was made on the host's shared logon area), the host data area
 * the logon uses, and the one cursor every statement of the session runs on.
 *
 * Here the server's side of a session; the logon dialog and the exports are session/'s.
 * The session records the mode it was made in, so that its logoff undoes exactly what its
 * logon did: a session of its own is logged off from the server and its area released; a
 * session on the shared area only gives back its use of that area.
 */
#ifndef XO_DRIVER_ORACLE_SESSION_H
#define XO_DRIVER_ORACLE_SESSION_H

#include <cstddef>
#include <cstdint>

#include "oracle/cursor.h"
#include "oci7.h"

struct LogonInfo;

struct OraSession {
  Lda_Def* logon = nullptr;                  // owned unless sharedMode
  uint8_t hostDataArea[OCI7_HDA_SIZE] = {};  // belongs to the connection for its whole life
  xo::OraCursor cursor;
  bool sharedMode = false;  // made on the host's shared logon area

  OraSession() noexcept = default;
  // Releases the cursor's buffers and an owned logon area; does not log off (logoff does
  // that first).
  ~OraSession();
  OraSession(const OraSession&) = delete;
  OraSession& operator=(const OraSession&) = delete;
};

namespace xo {

// Room of the connect text and of the password copy, terminator included.
constexpr std::size_t ConnectTextSize = 256;
constexpr std::size_t PasswordSize = 256;

// The connect text of a logon record: user ID, then "@" and the server and/or ":" and the
// database when they are given. False when it does not fit in `size` bytes (or a field of the
// record has no terminator); the buffer then holds an empty text.
bool buildConnectText(const LogonInfo& info, char* buffer, std::size_t size) noexcept;

// Whether a server of this version text runs stored procedures: not 7.0 or 7.1 (nor older).
bool versionHasProcedures(const char* version) noexcept;

// One logon attempt of `session` (its logon area allocated) with a connect text and a
// password: 0 or Oracle's code.
uint16_t attemptLogon(OraSession& session, const char* connect, char* password) noexcept;

// Opens the session's cursor on its logon area and runs `sessionSetting` (the date format) on
// the secondary area: 0 or Oracle's code.
uint16_t setUpSession(OraSession& session, const char* sessionSetting) noexcept;

// Asks the server's version on the secondary area and offers stored procedures when it runs
// them. False when the version query failed.
bool readServerVersion(OraSession& session) noexcept;

// Logs the logon area off the server; a refusal leaves nothing more to do.
void logOffServer(Lda_Def* logon) noexcept;

}  // namespace xo

#endif
