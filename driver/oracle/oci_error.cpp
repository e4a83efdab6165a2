/*
 * Oracle's message texts for the exports' message buffers, and the bounded copy every fixed
 * buffer of the Oracle layer is filled with.
 */
#include "oracle/oci_error.h"

#include <cstdio>
#include <cstring>

namespace xo {

bool copyBounded(char* target, std::size_t size, const char* source) noexcept {
  if (target == nullptr || size == 0)
    return false;
  if (source == nullptr)
    source = "";
  std::size_t length = std::strlen(source);
  bool fits = length < size;
  if (!fits)
    length = size - 1;
  std::memmove(target, source, length);
  target[length] = '\0';
  return fits;
}

void oracleMessage(Lda_Def* logon, uint16_t code, char* buffer, std::size_t size) noexcept {
  if (buffer == nullptr || size == 0)
    return;
  buffer[0] = '\0';
  if (logon != nullptr) {
    // oerhms takes the buffer size as an int; 255 is all any caller passes.
    sword bufferSize = static_cast<sword>(size > 0x7FFF ? 0x7FFF : size);
    // oerhms answers the message length, not a status: the text itself is what counts.
    (void)oerhms(logon, static_cast<sb2>(code), reinterpret_cast<text*>(buffer), bufferSize);
    buffer[size - 1] = '\0';
    // The library ends its messages in a newline; the host shows them as one line.
    std::size_t length = std::strlen(buffer);
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r'))
      buffer[--length] = '\0';
    if (buffer[0] != '\0')
      return;
  }
  switch (code) {
    case OraNotOpen:
      copyBounded(buffer, size, "ORA-01001: invalid cursor");
      return;
    case OraNoMemory:
      copyBounded(buffer, size, "ORA-01019: unable to allocate memory in the user side");
      return;
    default: {
      char number[32];
      std::snprintf(number, sizeof number, "ORA-%05u", static_cast<unsigned>(code));
      copyBounded(buffer, size, number);
      return;
    }
  }
}

}  // namespace xo
