/*
 * The server's side of a session: a logon attempt, the set-up on the cursor (the date format
 * every DATE fetched as text relies on, and the server version that decides whether stored
 * procedures are offered), and the logoff. The logon dialog and the exports are session/'s.
 */
#include "oracle/session.h"

#include <cstring>

#include "interface/allocator.h"
#include "interface/driver_api.h"
#include "oracle/oci_error.h"

OraSession::~OraSession() {
  cursor.releaseBuffers();
  if (!sharedMode)
    xo::release(logon);
  logon = nullptr;
}

namespace xo {
namespace {

constexpr std::size_t FieldSize = 255;  // each text field of LogonInfo
constexpr const char* VersionQuery =
    "select version from product_component_version where product like 'Ora%'";

std::size_t fieldLength(const char* field) noexcept {
  const void* end = std::memchr(field, '\0', FieldSize);
  return end == nullptr ? FieldSize
                        : static_cast<std::size_t>(static_cast<const char*>(end) - field);
}

}  // namespace

uint16_t attemptLogon(OraSession& session, const char* connect, char* password) noexcept {
  return ociCall(*session.logon, orlon(session.logon, session.hostDataArea, oraText(connect), -1,
                                       oraText(password), -1, 0));
}

uint16_t setUpSession(OraSession& session, const char* sessionSetting) noexcept {
  OraCursor& cursor = session.cursor;
  uint16_t code = cursor.open(session.logon);
  Cda_Def& area = cursor.secondaryArea();
  if (code == OraSuccess) {
    code = ociCall(area, oparse(&area, oraText(sessionSetting), -1,
                                static_cast<sword>(ParseMode::Deferred), Version7Behaviour));
    if (code == OraSuccess)
      code = ociCall(area, oexec(&area));
  }
  return code;
}

bool readServerVersion(OraSession& session) noexcept {
  OraCursor& cursor = session.cursor;
  Cda_Def& area = cursor.secondaryArea();
  char version[255] = {};
  sb2 indicator = 0;
  ub2 versionLength = 0;
  ub2 versionCode = 0;
  uint16_t code = ociCall(area, oparse(&area, oraText(VersionQuery), -1,
                                       static_cast<sword>(ParseMode::Deferred), Version7Behaviour));
  if (code == OraSuccess) {
    code = ociCall(
        area, odefin(&area, 1, reinterpret_cast<ub1*>(version), sizeof version, OCI7_EXT_STRING, -1,
                     &indicator, nullptr, -1, -1, &versionLength, &versionCode));
  }
  if (code == OraSuccess)
    code = ociCall(area, oexec(&area));
  if (code != OraSuccess)
    return false;
  // A version query without a row (or with a NULL version) says nothing of procedures, so
  // they are not offered.
  bool haveVersion = ociCall(area, ofetch(&area)) == OraSuccess && versionCode == 0;
  version[sizeof version - 1] = '\0';
  cursor.setProceduresAvailable(haveVersion && versionHasProcedures(version));
  return true;
}

void logOffServer(Lda_Def* logon) noexcept {
  (void)ociCall(*logon, ologof(logon));  // nothing more to do when the server refuses
}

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
