/*
 * Checking the results of the Oracle Call Interface, and Oracle's message texts.
 *
 * Every OCI call of the driver goes through ociCall(), so that no result is dropped: it turns
 * the function's result and the area's return code into the one code the callers act on, and
 * its text arguments go through oraText().
 * OciError keeps an Oracle number together with its message, as the exports report them in
 * the host's 255-byte message buffer.
 */
#ifndef XO_DRIVER_ORACLE_OCI_ERROR_H
#define XO_DRIVER_ORACLE_OCI_ERROR_H

#include <cstddef>
#include <cstdint>

#include "oci7.h"

namespace xo {

// The Oracle codes the driver acts on or writes itself.
enum : uint16_t {
  OraSuccess = 0,
  OraEndOfColumns = OCI7_RC_END_OF_COLUMNS,  // a describe loop is past the last column
  OraNotOpen = OCI7_RC_NOT_OPEN,             // written by the driver: the cursor is not open
  OraNoMemory = OCI7_RC_NO_MEMORY,           // written by the driver: out of memory
  OraNoData = OCI7_RC_NO_DATA,               // no more rows
  OraTruncated = OCI7_RC_TRUNCATED,          // a column value was cut to its buffer
};

// The code of one OCI call on `area`: 0 when the function succeeded, else the area's return
// code (a failing function always leaves one; should it not, its own result stands in).
[[nodiscard]] inline uint16_t ociCall(const Cda_Def& area, sword result) noexcept {
  if (result == 0)
    return OraSuccess;
  if (area.rc != 0)
    return area.rc;
  return result > 0 && result <= 0xFFFF ? static_cast<uint16_t>(result) : 0xFFFF;
}

// A text as the OCI takes it: `text*`, also where the function only reads it.
inline text* oraText(const char* s) noexcept {
  return reinterpret_cast<text*>(const_cast<char*>(s));
}

// Bounded copy: at most size - 1 characters of `source` (null counts as empty), always
// terminated. Returns whether the whole text fitted.
bool copyBounded(char* target, std::size_t size, const char* source) noexcept;

// Oracle's message for `code` into buffer (size bytes, cut and terminated). With a logon data
// area the text comes from oerhms; without one (a cursor that was never opened) the driver
// writes the text of the two codes it sets itself, and a bare number for any other.
void oracleMessage(Lda_Def* logon, uint16_t code, char* buffer, std::size_t size) noexcept;

// An Oracle failure as the exports report it: the number and the server's message.
struct OciError {
  static constexpr std::size_t TextSize = 256;
  uint16_t code = 0;
  char text[TextSize] = {};

  static OciError fromArea(Lda_Def* logon, uint16_t code) noexcept {
    OciError error;
    error.code = code;
    oracleMessage(logon, code, error.text, TextSize);
    return error;
  }
};

}  // namespace xo

#endif
