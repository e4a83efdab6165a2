/*
 * Describing a stored procedure's arguments and opening its result set.
 *
 * The arguments come from odessp and become the handle's parameter list, which the user then
 * fills in the parameter prompt. The procedure runs in the block of procedure_block.h on the
 * session cursor's secondary area, with its first cursor-variable argument bound to the
 * area that is to receive the result set (the primary area, where it is described and read
 * like a query).
 */
#ifndef XO_DRIVER_PROCEDURES_PROCEDURE_CALL_H
#define XO_DRIVER_PROCEDURES_PROCEDURE_CALL_H

#include <cstddef>
#include <cstdint>

#include "handle/data_file_handle.h"
#include "interface/driver_api.h"
#include "oracle/cursor.h"
#include "oci7.h"

namespace xo {

constexpr const char* CursorNotOpenMessage = "Cursor not open.";

// Describes the arguments of `name` (OWNER.NAME or OWNER.PACKAGE.NAME) into `list`, which is
// emptied first, and prompts for their values. 0 (described, and confirmed or nothing to
// ask), 1 with a message in errorText (255 bytes), 2 out of memory, 6 the user cancelled
// (the list then holds no values).
int32_t describeProcedureParameters(OraCursor* cursor, const char* name, ParamList& list,
                                    char* errorText) noexcept;

// Runs the procedure with the values of `list`, binding its first cursor-variable argument
// to `resultArea`. 0; 7 when the server refused the block at parse, bind or execution (the
// secondary area holds Oracle's code); 9 when the name or a placeholder cannot be written
// into a block safely; 2 out of memory. Writes no message.
int32_t openProcedureCursor(OraCursor& cursor, const char* name, const ParamList& list,
                            Cda_Def& resultArea) noexcept;

// The two with an opened procedure's handle: its cursor, its (unwrapped) name and its own
// parameter list. OpenProcedureCursor answers 7 also when the session's cursor is not open.
int32_t DescribeProcedureParameters(DataFileHandle& handle, char* errorText) noexcept;
int32_t OpenProcedureCursor(DataFileHandle& handle, Cda_Def& resultArea) noexcept;

// The first cursor-variable parameter, or null.
const ProcParameter* firstCursorParameter(const ParamList& list) noexcept;

}  // namespace xo

#endif
