// Oracle error codes and their message texts.
//
// Every failure inside the stand-in is an OraError: Oracle's number and, where the message has
// details (an object name, a position), the full text. oerhms gives the text of any code the
// library can return; codes it does not know get Oracle's "message not found" form.
#ifndef OCIW32_SRC_ORA_ERROR_H
#define OCIW32_SRC_ORA_ERROR_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace ociw32 {

enum OraCode : int32_t {
  kOk = 0,
  kInvalidSqlStatement = 900,
  kInvalidCreate = 901,
  kMissingKeyword = 905,
  kInvalidColumnName = 904,
  kInconsistentTypes = 932,
  kNameInUse = 955,
  kTableNotFound = 942,
  kInvalidCursor = 1001,
  kFetchOutOfSequence = 1002,
  kNoStatementParsed = 1003,
  kNotInSelectList = 1007,
  kNotAllBound = 1008,
  kInvalidOciOperation = 1010,
  kNotLoggedOn = 1012,
  kCannotCreateFile = 1119,
  kFileVerification = 1122,
  kDataFileNotFound = 1157,
  kCancelled = 1013,
  kLogonDenied = 1017,
  kNoMemory = 1019,
  kInsufficientPrivileges = 1031,
  kIllegalVariable = 1036,
  kNoData = 1403,
  kNullValue = 1405,
  kTruncated = 1406,
  kExactFetch = 1422,
  kIntegerOverflow = 1455,
  kInvalidNumber = 1722,
  kUserNotFound = 1918,
  kUserConflict = 1920,
  kEndOfFile = 3113,
  kNotConnected = 3114,
  kUnsupportedType = 3115,
  kObjectNotFound = 4043,
  kPlsqlError = 6550,
  kServiceNotFound = 12154,
};

struct OraError {
  int32_t code = 0;
  std::string text;  // full "ORA-nnnnn: ..." text; empty means the standard text for the code

  OraError() = default;
  explicit OraError(int32_t c) : code(c) {}
  OraError(int32_t c, std::string t) : code(c), text(std::move(t)) {}
  explicit operator bool() const { return code != 0; }
};

// The standard text of a code, "ORA-nnnnn: message", without a trailing newline.
std::string standardMessage(int32_t code);

// An error whose message has a detail in place of Oracle's "%s".
OraError errorWithDetail(int32_t code, const std::string& detail);

// The message of an error: its own text or the standard one.
std::string messageOf(const OraError& error);

// Copies a message into a caller's buffer, cut at the bound and always terminated; answers the
// length written.
size_t copyMessage(const std::string& message, char* buffer, size_t size);

}  // namespace ociw32

#endif
