// The stand-in's errors: Oracle's code with its full text, the texts from the front end's table.
#include "ora_error.h"

#include <cstdio>
#include <cstring>

#include "../sql/frontend.h"

namespace ociw32 {
namespace {

// Builds error texts in Oracle's form and delivers them to callers. An OraError carries either its
// own full text, made by errorWithDetail, or none, in which case messageOf looks up the standard
// text; copyMessage then fits the result into a fixed buffer. Codes may come in with either sign,
// so -942 also reads ORA-00942.
std::string prefix(int32_t code) {
  char head[24];
  std::snprintf(head, sizeof head, "ORA-%05d: ", static_cast<int>(code < 0 ? -code : code));
  return head;
}

}  // namespace

std::string standardMessage(int32_t code) {
  return sql::standardText(code < 0 ? -code : code);
}

OraError errorWithDetail(int32_t code, const std::string& detail) {
  std::string text;
  switch (code) {
    case kObjectNotFound:
    case 6564:
      text = prefix(code) + "object " + detail + " does not exist";
      break;
    case kUserNotFound:
      text = prefix(code) + "user '" + detail + "' does not exist";
      break;
    case kUserConflict:
      text = prefix(code) + "user name '" + detail + "' conflicts with another user or role name";
      break;
    default:
      text = standardMessage(code);
      if (!detail.empty())
        text += " (" + detail + ")";
      break;
  }
  return OraError(code, std::move(text));
}

std::string messageOf(const OraError& error) {
  return error.text.empty() ? standardMessage(error.code) : error.text;
}

// One byte is kept for the terminator: a 12-character message in an 8-byte buffer gives 7
// characters and the answer 7.
size_t copyMessage(const std::string& message, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0)
    return 0;
  size_t n = message.size() < size - 1 ? message.size() : size - 1;
  std::memcpy(buffer, message.data(), n);
  buffer[n] = '\0';
  return n;
}

}  // namespace ociw32
